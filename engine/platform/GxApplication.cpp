/*
 * Starts the application, works out the user's language and drives the engine's frames. run() asks
 * the application to finish launching and, if that succeeds, has the director caller schedule a
 * display link on the main run loop; when the link fires, doCaller runs one pass of the director's
 * main loop. The director caller is made on first use and lives until destroy().
 */
#include "engine/platform/GxApplication.h"

#include <cstring>
#include <string>

#include "engine/GxDirector.h"
#include "engine/GxMacros.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

namespace gx {

GxApplication* GxApplication::sm_pSharedApplication = nullptr;

GxApplication::GxApplication() {
    GX_ASSERT(!sm_pSharedApplication, "GxApplication");
    sm_pSharedApplication = this;
}

GxApplication::~GxApplication() {
    GX_ASSERT(this == sm_pSharedApplication, "~GxApplication");
    sm_pSharedApplication = nullptr;
}

GxApplication* GxApplication::sharedApplication() {
    return sm_pSharedApplication;
}

// Returns 0 at once, launched or not: startMainLoop only schedules the link, and frames come later
// as the main run loop turns.
int GxApplication::run() {
    if (applicationDidFinishLaunching()) GxDirectorCaller::sharedDirectorCaller()->startMainLoop();
    return 0;
}

void GxApplication::setAnimationInterval(double interval) {
    GxDirectorCaller::sharedDirectorCaller()->setAnimationInterval(interval);
}

// Cuts at whichever separator comes first: "de_DE.UTF-8" is cut at index 2 to "de". An id without
// one comes back whole.
std::string GxApplication::languageCodeOf(const std::string& id) {
    size_t end = id.find_first_of("-_@.");
    return end == std::string::npos ? id : id.substr(0, end);
}

// The match is exact and case-sensitive, so "FR" ends as English, just like a null or unlisted
// code.
LanguageType GxApplication::languageFromCode(const char* code) {
    static const struct {
        const char* code;
        LanguageType type;
    } kTable[] = {
        {"zh", kLanguageChinese},   {"en", kLanguageEnglish},    {"fr", kLanguageFrench},
        {"it", kLanguageItalian},   {"de", kLanguageGerman},     {"es", kLanguageSpanish},
        {"ru", kLanguageRussian},   {"ko", kLanguageKorean},     {"ja", kLanguageJapanese},
        {"hu", kLanguageHungarian}, {"pt", kLanguagePortuguese}, {"ar", kLanguageArabic}};
    if (!code) return kLanguageEnglish;
    for (const auto& e : kTable) {
        if (std::strcmp(code, e.code) == 0) return e.type;
    }
    return kLanguageEnglish;
}

LanguageType GxApplication::getCurrentLanguage() {
    std::string first;
    std::optional<nlohmann::json> langs =
        plat::UserDefaults::Standard().arrayForKey("AppleLanguages");
    // A missing setting, or a first entry that is no string, leaves `first` empty; that matches no
    // table code and so yields English.
    if (langs && langs->is_array() && !langs->empty() && (*langs)[0].is_string()) {
        first = (*langs)[0].get<std::string>();
    }
    return languageFromCode(languageCodeOf(first).c_str());
}

// This host is a tablet client.
TargetPlatform GxApplication::getTargetPlatform() {
    return kTargetIpad;
}

namespace {
GxDirectorCaller* s_sharedDirectorCaller = nullptr;
}

GxDirectorCaller* GxDirectorCaller::sharedDirectorCaller() {
    if (!s_sharedDirectorCaller) s_sharedDirectorCaller = new GxDirectorCaller();
    return s_sharedDirectorCaller;
}

bool GxDirectorCaller::hasSharedDirectorCaller() {
    return s_sharedDirectorCaller != nullptr;
}

void GxDirectorCaller::destroy() {
    if (!s_sharedDirectorCaller) return;
    GxDirectorCaller* caller = s_sharedDirectorCaller;
    // Cleared before the teardown, so hasSharedDirectorCaller() is already false while the link
    // goes. The link must be invalidated before the delete, as its callback holds a plain `this`.
    s_sharedDirectorCaller = nullptr;
    caller->destroyLink();
    delete caller;
}

void GxDirectorCaller::destroyLink() {
    if (m_pDisplayLink) m_pDisplayLink->invalidate();
    m_pDisplayLink.reset();
}

// An invalidated link cannot be scheduled again, so a restart needs a new one; it takes over the
// interval stored earlier.
void GxDirectorCaller::startMainLoop() {
    destroyLink();
    m_pDisplayLink = std::make_unique<GxDisplayLink>([this] { doCaller(); });
    m_pDisplayLink->setFrameInterval(m_nInterval);
    m_pDisplayLink->addToRunLoop(plat::RunLoop::Main(), plat::RunLoopMode::Default);
}

void GxDirectorCaller::setAnimationInterval(double interval) {
    destroyLink();
    m_nInterval = static_cast<int>(interval * 60.0);
    m_pDisplayLink = std::make_unique<GxDisplayLink>([this] { doCaller(); });
    m_pDisplayLink->setFrameInterval(m_nInterval);
    m_pDisplayLink->addToRunLoop(plat::RunLoop::Main(), plat::RunLoopMode::Default);
}

// Touch no member after mainLoop(): if the frame leads to destroy(), this object is deleted while
// the call is still on the stack.
void GxDirectorCaller::doCaller() {
    GxDirector::sharedDirector()->mainLoop();
}

}  // namespace gx

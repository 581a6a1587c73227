#pragma once
// The engine's one application object and the frame-loop driver that calls
// the director's main loop from a display link on the main run loop.

#include <memory>

#include "engine/platform/GxDisplayLink.h"

namespace gx {

enum LanguageType {
    kLanguageEnglish = 0,
    kLanguageChinese,
    kLanguageFrench,
    kLanguageItalian,
    kLanguageGerman,
    kLanguageSpanish,
    kLanguageRussian,
    kLanguageKorean,
    kLanguageJapanese,
    kLanguageHungarian,
    kLanguagePortuguese,
    kLanguageArabic,
};

enum TargetPlatform {
    kTargetWindows,
    kTargetLinux,
    kTargetMacOS,
    kTargetAndroid,
    kTargetIphone,
    kTargetIpad,
};

class GxApplicationProtocol {
  public:
    virtual ~GxApplicationProtocol() = default;
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    virtual void setAnimationInterval(double interval) = 0;
    virtual LanguageType getCurrentLanguage() = 0;
    virtual TargetPlatform getTargetPlatform() = 0;
};

class GxApplication : public GxApplicationProtocol {
  public:
    GxApplication();
    ~GxApplication() override;

    static GxApplication* sharedApplication();

    int run();
    void setAnimationInterval(double interval) override;
    LanguageType getCurrentLanguage() override;
    TargetPlatform getTargetPlatform() override;

    // The language table: a language code to its number (0 for any other).
    static LanguageType languageFromCode(const char* code);
    // "zh-Hans", "pt_BR" -> the language-code component.
    static std::string languageCodeOf(const std::string& localeIdentifier);

  private:
    static GxApplication* sm_pSharedApplication;
};

// Calls the director's main loop once every `interval` display refreshes.
class GxDirectorCaller {
  public:
    static GxDirectorCaller* sharedDirectorCaller();
    static void destroy();
    static bool hasSharedDirectorCaller();

    void startMainLoop();
    void setAnimationInterval(double interval);
    int getInterval() const { return m_nInterval; }
    void setInterval(int interval) { m_nInterval = interval; }
    GxDisplayLink* getDisplayLink() const { return m_pDisplayLink.get(); }

  private:
    void destroyLink();
    void doCaller();

    std::unique_ptr<GxDisplayLink> m_pDisplayLink;
    int m_nInterval = 1;
};

}  // namespace gx

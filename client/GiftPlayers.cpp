/*
 * Adapts the shared gift resource manager and the engine's gift players to the interfaces the room
 * uses. Resource calls go straight to the one manager, while its finish notice comes back through
 * the adapter, which passes it on to the room's delegate. Players are built by kind, wrapped, and
 * counted by outcome as they run.
 */
#include "client/GiftPlayers.h"

#include <mutex>

#include "platform/foundation/Log.h"

namespace client {

namespace {

std::mutex countsMutex;
GiftPlayCounts counts;

}  // namespace

SharedGiftResources::~SharedGiftResources() {
    if (!delegate_) return;
    // Another adapter may have registered since; its registration must survive this one's end.
    if (auto* m = GiftResourceManager::getInstance(); m->delegate() == this)
        m->setDelegate(nullptr);
}

bool SharedGiftResources::update(ui::View* over) {
    return GiftResourceManager::getInstance()->update(over);
}

void SharedGiftResources::setDelegate(room::GiftResourceManagerDelegate* d) {
    delegate_ = d;
    // The manager is given this adapter, not d, so d is reached only through updateDidFinished.
    GiftResourceManager::getInstance()->setDelegate(d ? this : nullptr);
}

void SharedGiftResources::pause() {
    // Both links are cut before the manager pauses, so the room hears of no later finish until it
    // sets a delegate again.
    delegate_ = nullptr;
    GiftResourceManager::getInstance()->setDelegate(nullptr);
    GiftResourceManager::getInstance()->pause();
}

void SharedGiftResources::getFilePathAsyncOnComplete(
    const std::string& url, std::function<void(const std::optional<std::string>&)> done) {
    GiftResourceManager::getInstance()->getFilePathAsync(
        url, [done = std::move(done)](std::optional<std::string> path) { done(path); });
}

void SharedGiftResources::updateDidFinished() {
    if (auto* d = delegate_) d->updateDidFinished();
}

void EngineGiftAnim::runAnimSync() {
    {
        std::lock_guard<std::mutex> l(countsMutex);
        ++counts.started;
    }
    // Runs with the mutex free, so a long animation holds up neither other counts nor
    // giftPlayCounts. Meanwhile started runs ahead: 3 started, 1 played and 1 failed means one has
    // yet to be counted.
    const GiftAnimResult result = view_->runAnimSync();
    plat::Logf(plat::LogLevel::Debug, "gift", "gift animation ended: %d", static_cast<int>(result));
    std::lock_guard<std::mutex> l(countsMutex);
    // An animation cut short by a stop counts as played, not failed.
    if (result == GiftAnimResult::Played || result == GiftAnimResult::Stopped)
        ++counts.played;
    else
        ++counts.failed;
}

void EngineGiftAnim::onStop() {
    view_->onStop();
}

GiftPlayCounts giftPlayCounts() {
    std::lock_guard<std::mutex> l(countsMutex);
    return counts;
}

std::shared_ptr<room::GiftResources> makeGiftResources() {
    return std::make_shared<SharedGiftResources>();
}

std::shared_ptr<room::GiftAnimView> makeGiftAnimView(room::GiftAnimKind kind, ui::View* parent,
                                                     std::shared_ptr<service::GiftMsgInfo> msg) {
    std::unique_ptr<::GiftAnimView> view;
    // Each kind needs a case here, since EngineGiftAnim uses its player without a null check.
    switch (kind) {
        case room::GiftAnimKind::GifEngine:
            view = std::make_unique<GiftGifEngineAnimView>(parent, msg);
            break;
        case room::GiftAnimKind::SWF:
            view = std::make_unique<GiftSWFAnimView>(parent, msg);
            break;
        case room::GiftAnimKind::Sequence:
            view = std::make_unique<GiftSequenceAnimView>(parent, msg);
            break;
        case room::GiftAnimKind::Shape:
            view = std::make_unique<GiftShapeAnimView>(parent, msg);
            break;
        case room::GiftAnimKind::Particle:
            view = std::make_unique<GiftParticleAnimView>(parent, msg);
            break;
    }
    return std::make_shared<EngineGiftAnim>(std::move(view));
}

}  // namespace client

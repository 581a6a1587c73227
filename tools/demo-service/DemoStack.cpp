/*
 * Brings up the demo's servers, fills the HTTP service with its data and then points the client's
 * settings at the lot. Start goes in order of need, since later steps use the addresses of earlier
 * ones. When a step fails, Start returns with a reason and leaves the earlier servers running
 * until Stop, which the destructor also calls.
 */
#include "tools/demo-service/DemoStack.h"

#include "tools/demo-service/DemoProfile.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Config.h"
#include "tools/demo-service/DemoData.h"
#include "tools/demo-service/DemoGifts.h"
#include "tools/demo-service/DemoPartners.h"
#include "tools/demo-service/DemoPatch.h"
#include "tools/demo-service/DemoPayments.h"

namespace demo {

DemoStack::DemoStack(std::string fixturesDir) : fixturesDir_(std::move(fixturesDir)) {}

DemoStack::~DemoStack() {
    Stop();
}

bool DemoStack::Start(std::string& error, double showInterval, int httpPort) {
    // The HTTP service comes first because answers installed further down contain its address.
    if (!service_.Start(httpPort)) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(httpPort);
        return false;
    }
    if (!NginxRtmpAvailable()) {
        error = "nginx with its RTMP module is not installed (scripts/setup installs it)";
        return false;
    }
    rtmp_ = std::make_unique<NginxRtmpServer>(fixturesDir_ + "/player");
    if (!rtmp_->Start()) {
        error = "nginx did not start: " + rtmp_->ErrorLog();
        return false;
    }
    publisher_ = std::make_unique<LivePublisher>();
    if (!publisher_->Load(fixturesDir_ + "/player/live.flv")) {
        error = "cannot read the stream fixture " + fixturesDir_ + "/player/live.flv";
        return false;
    }
    // StreamUrl is empty until rtmp_ exists, and the publisher needs nginx listening, so this has
    // to follow both steps above.
    if (!publisher_->Start(StreamUrl())) {
        error = "cannot publish the demo stream: " + rtmp_->ErrorLog();
        return false;
    }
    if (!chat_.Start()) {
        error = "cannot start the demo chat endpoint on 127.0.0.1";
        return false;
    }
    if (!push_.Start()) {
        error = "cannot start the demo push gateway on 127.0.0.1";
        return false;
    }
    // One wallet: the login and profile answers report what the deposits credit.
    auto wallet = std::make_shared<testsupport::FakeWallet>(kDemoStartBalance);
    InstallDemoData(service_, wallet);
    InstallDemoPartners(service_);
    InstallDemoPayments(service_, wallet);
    // The returned path is kept so that Stop can remove the library.
    photoLibrary_ = InstallDemoProfile(service_);
    if (!InstallDemoGifts(service_, fixturesDir_)) {
        error = "cannot read the gift fixtures in " + fixturesDir_ + "/gift";
        return false;
    }
    if (!InstallDemoPatch(service_,
                          plat::Bundle::Main().InfoString("CFBundleShortVersionString"))) {
        error = "cannot make the demo patch's signing key";
        return false;
    }
    chatScript_ = std::make_unique<DemoChat>(chat_, StreamUrl(), service_.BaseUrl());
    // With an interval of 0 or less no timed show is started.
    if (showInterval > 0) chatScript_->StartShow(showInterval);
    // The room lookup sends every room to the chat endpoint.
    const std::string chatUrl = chat_.Url("/room");
    // The address is captured by value because the handler runs after Start has returned.
    service_.SetPathHandler("/room/enter", [chatUrl](const testsupport::RecordedRequest&) {
        return testsupport::Answer(200, nlohmann::json{{"permit", 1}, {"ws", chatUrl}}.dump());
    });
    // The settings change last, so a failure above leaves the client's room lookup, chat and push
    // addresses as they were.
    service_.UseAsServiceHosts();
    plat::Config::Set(plat::config_keys::kRoomLookupUrl, service_.BaseUrl() + "/room/enter");
    plat::Config::Set("ChatDispatcherUrl", chat_.Url("/dispatch"));
    plat::Config::Set(plat::config_keys::kPushGatewayUrl, push_.Url());
    return true;
}

void DemoStack::Stop() {
    // Senders stop before what they send to: the script before the chat server, the publisher
    // before nginx. The pointers are tested because a failed Start may have left them null.
    if (chatScript_) chatScript_->Stop();
    chat_.Stop();
    if (publisher_) publisher_->Stop();
    publisher_.reset();
    push_.Stop();
    if (rtmp_) rtmp_->Stop();
    service_.Stop();
    RemoveDemoPhotoLibrary(photoLibrary_);
    // Cleared so that a later Stop, such as the destructor's, does not name the removed library
    // again.
    photoLibrary_.clear();
}

}  // namespace demo

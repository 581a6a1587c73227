// The session manager against the fake service.

#include <atomic>
#include <chrono>
#include <fstream>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "service/DeviceIdentifier.h"
#include "service/LoginUserInfoMgr.h"
#include "service/UIDeviceHardware.h"
#include "tests/service/ServiceTestSupport.h"

using namespace service;
using servicetest::FakeServiceTest;
using servicetest::LogCapture;
using testsupport::Answer;

namespace keys = service::session_keys;

namespace {

// Runs the one shared session manager against the fake service, with its stores, bundle values,
// device id and push registrar replaced. The manager outlives a test, so it is reset both before
// and after.
class Session : public FakeServiceTest {
  protected:
    void SetUp() override {
        FakeServiceTest::SetUp();
        // Has to follow the base SetUp, which creates dir_. Both stores then live inside it, so
        // saved logins do not pass from one test to the next and the base TearDown deletes them
        // with the directory.
        plat::UserDefaults::Standard().ReopenForTesting(dir_ + "/data");
        plat::CredentialStore::Shared().ReopenForTesting(dir_ + "/data");
        savedStoreID_ = plat::Bundle::Main().InfoString("StoreID");
        savedVersion_ = plat::Bundle::Main().InfoString("CFBundleShortVersionString");
        plat::Bundle::Main().SetInfoValue("StoreID", "600");
        plat::Bundle::Main().SetInfoValue("CFBundleShortVersionString", "2.3.0");
        plat::Bundle::Main().SetInfoValue("CFBundleVersion", "230");
        setDeviceIdentifierOverride("0123456789abcdef0123456789abcdef");
        mgr().resetForTesting();
        // Stands in for the platform's push registration and records what it was asked for, so
        // tests can tell whether and how often it happened.
        mgr().setRemoteNotificationRegistrar([this](int types) {
            pushTypes_ = types;
            ++pushCalls_;
        });
        // Counts the posts and keeps the object of the last one. The callback holds this, which is
        // why TearDown removes the observer first.
        observer_ = plat::NotificationCenter::Default().AddObserver(
            this, kMyInfoChangedNotification, nullptr, [this](const plat::Notification& n) {
                ++changedPosts_;
                changedObject_ = n.object;
            });
    }
    void TearDown() override {
        plat::NotificationCenter::Default().RemoveObserver(observer_);
        // Background work started by a test may still use the manager, the registrar or the
        // stores, so it has to finish before they are reset and the directory goes away.
        plat::DispatchQueue::WaitIdle(10);
        mgr().resetForTesting();
        plat::Bundle::Main().SetInfoValue("StoreID", savedStoreID_);
        plat::Bundle::Main().SetInfoValue("CFBundleShortVersionString", savedVersion_);
        setDeviceIdentifierOverride("");
        FakeServiceTest::TearDown();
    }
    static LoginUserInfoMgr& mgr() { return LoginUserInfoMgr::sharedInstance(); }
    static plat::UserDefaults& defaults() { return plat::UserDefaults::Standard(); }

    // Builds the state of a logged-in user without a request: the record in memory, the saved
    // login, and two more keys. A password login passes no uuid, so the uuid is written by hand to
    // give logout something to remove.
    void logIn(int userId, const std::string& token) {
        auto me = std::make_shared<MeInfo>();
        me->userId = userId;
        me->token = token;
        mgr().setUserDetailInfo(me);
        mgr().saveLogin(kLoginTypePassword, std::string("alice"), std::string("s3cret-pw"),
                        std::nullopt);
        defaults().setStringForKey("u-9", keys::kOtherLoginUuid);
        defaults().setBoolForKey(true, keys::kIsCharged);
    }

    // Atomic because a logout registers for push in the background, on another thread than the one
    // reading the counters.
    std::atomic<int> pushCalls_{0};
    std::atomic<int> pushTypes_{0};
    int changedPosts_ = 0;
    // Starts as a non-null pointer, so that finding nullptr later proves the callback ran and was
    // given no object.
    const void* changedObject_ = this;
    plat::NotificationCenter::ObserverId observer_ = 0;
    std::string savedStoreID_, savedVersion_;
};

// Stands in for a partner's sign-in object. It keeps the delegate it was given and counts how
// often it was told to drop its authorization.
struct FakePartner : OtherPlatformAuth {
    OtherPlatformAuthDelegate* delegate = nullptr;
    int unauthorized = 0;
    void setDelegate(OtherPlatformAuthDelegate* d) override { delegate = d; }
    void unAuthorize() override { ++unauthorized; }
};

}  // namespace

// A logout has two halves. The record, the saved keys, the partner and the notification are
// checked right after the call returns; the requests and the push registration only after the
// queue is idle.
TEST_F(Session, LogoutOfALoggedInUser) {
    service_.SetEntranceAnswer("10001011", Answer{200, R"({"TagCode":0,"userId":4321})"});
    logIn(77, "tok-77");
    defaults().setBoolForKey(true, keys::kHaveCheckReviewState);
    auto sina = std::make_shared<FakePartner>();
    mgr().setPartnerFactory(PartnerKind::SinaWeibo, [sina] { return sina; });
    OtherPlatformAuthDelegate screen;
    // The partner object is created by this call, and without it logout would have nothing to
    // unauthorize.
    mgr().prepareSinaWeibo(&screen);
    ASSERT_TRUE(mgr().isUserLogined());

    mgr().onUserLogout();
    // The record is emptied, not removed: userDetailInfo() still returns an object, with user id 0
    // and no token.
    EXPECT_EQ(mgr().userDetailInfo()->userId, 0);
    EXPECT_FALSE(mgr().userDetailInfo()->token);
    EXPECT_FALSE(mgr().isUserLogined());
    EXPECT_EQ(sina->unauthorized, 1);
    for (const char* k : {keys::kOtherLoginType, keys::kUsername, keys::kPassword,
                          keys::kOtherLoginUuid, keys::kIsCharged})
        EXPECT_FALSE(defaults().objectForKey(k)) << k;
    // The password is looked for in the credential store as well as in the defaults, since
    // saveLogin keeps it in the former.
    EXPECT_FALSE(plat::CredentialStore::Shared().secretForKey(keys::kPassword));
    // The review check is no part of the login, so its result has to survive a logout.
    EXPECT_TRUE(defaults().boolForKey(keys::kHaveCheckReviewState));
    EXPECT_EQ(changedPosts_, 1);
    EXPECT_EQ(changedObject_, nullptr);

    // In the background: the logout request, the guest id, push registration.
    ASSERT_TRUE(plat::DispatchQueue::WaitIdle(10));
    auto logout = service_.EntranceRequests("10001025");
    ASSERT_EQ(logout.size(), 1u);
    // The request still names user 77 and its token although the record was already empty when
    // onUserLogout() returned. Logout therefore has to take both values before it clears the
    // record.
    EXPECT_EQ((*logout[0].parameter)["userId"], 77);
    EXPECT_EQ((*logout[0].parameter)["token"], "tok-77");
    auto guest = service_.EntranceRequests("10001011");
    ASSERT_EQ(guest.size(), 1u);
    EXPECT_EQ((*guest[0].parameter)["deviceUId"], "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(defaults().integerForKey(keys::kGuestUserId), 4321);
    EXPECT_EQ(pushCalls_, 1);
    EXPECT_EQ(pushTypes_, 6);

    // A second login and logout: the device keeps its guest id, none is asked.
    logIn(78, "tok-78");
    // Forgets the requests of the first round, so the counts below belong to the second logout
    // alone. The guest id 4321 is still saved, which is why no 10001011 request follows.
    service_.ClearRequests();
    mgr().onUserLogout();
    ASSERT_TRUE(plat::DispatchQueue::WaitIdle(10));
    EXPECT_EQ(service_.EntranceRequests("10001025").size(), 1u);
    EXPECT_TRUE(service_.EntranceRequests("10001011").empty());
    EXPECT_EQ(defaults().integerForKey(keys::kGuestUserId), 4321);
}

// A login type is saved but the record has no user id, as after a launch before auto-login. Logout
// then skips the requests and push registration, yet still clears the keys and posts the
// notification once.
TEST_F(Session, LogoutWithNobodyLoggedIn) {
    defaults().setIntegerForKey(kLoginTypePassword,
                                keys::kOtherLoginType);  // saved, not yet auto-logged in
    defaults().setBoolForKey(true, keys::kIsCharged);
    mgr().onUserLogout();
    ASSERT_TRUE(plat::DispatchQueue::WaitIdle(10));
    EXPECT_EQ(service_.RequestCount(), 0u);
    EXPECT_EQ(pushCalls_, 0);
    EXPECT_FALSE(defaults().objectForKey(keys::kOtherLoginType));
    EXPECT_FALSE(defaults().objectForKey(keys::kIsCharged));
    EXPECT_EQ(changedPosts_, 1);
}

// Being logged in means that a login type is saved, not that user details are loaded. Code that
// needs the user id has to look at the record as well, since it can still be 0.
TEST_F(Session, IsUserLoginedReadsOnlyTheSavedKey) {
    EXPECT_FALSE(mgr().isUserLogined());
    defaults().setIntegerForKey(kLoginTypeSinaWeibo, keys::kOtherLoginType);
    EXPECT_TRUE(mgr().isUserLogined());
    EXPECT_EQ(mgr().userDetailInfo()->userId, 0);  // the record is still empty
}

// An id is saved only from a 200 answer with TagCode 0, and it may come as a number or as text:
// "6" is saved as 6. The same body with status 500 saves nothing.
TEST_F(Session, GuestId) {
    struct Case {
        Answer answer;
        long long saved;
    } cases[] = {
        {Answer{200, "<html>busy</html>", "text/html"}, 0},
        {Answer{200, R"({"TagCode":1001,"userId":5})"}, 0},
        {Answer{500, R"({"TagCode":0,"userId":"6"})"}, 0},  // an error page is no answer
        {Answer{200, R"({"TagCode":0,"userId":"6"})"}, 6},
    };
    LogCapture quiet;
    for (const auto& c : cases) {
        // Needed in each round, because a saved guest id keeps the manager from asking again. The
        // request runs on the calling thread, so the result can be read straight after the call.
        defaults().removeObjectForKey(keys::kGuestUserId);
        service_.SetEntranceAnswer("10001011", c.answer);
        mgr().requestGuestUserId();
        EXPECT_EQ(defaults().integerForKey(keys::kGuestUserId), c.saved) << c.answer.body;
    }
    // Refused: nothing saved, asked again next time.
    {
        // Takes the place of the API host inside this block. UseAsServiceHosts() below points the
        // client back at the fake service.
        testsupport::RefusingPort refusing;
        plat::Config::Set(plat::config_keys::kApiHost, refusing.BaseUrl());
        defaults().removeObjectForKey(keys::kGuestUserId);
        mgr().requestGuestUserId();
        EXPECT_EQ(defaults().integerForKey(keys::kGuestUserId), 0);
    }
    service_.UseAsServiceHosts();
    service_.ClearRequests();
    service_.SetEntranceAnswer("10001011", Answer{200, R"({"TagCode":0,"userId":99})"});
    mgr().requestGuestUserId();
    mgr().requestGuestUserId();
    // Two calls, one request: the second finds 99 already saved.
    EXPECT_EQ(service_.EntranceRequests("10001011").size(), 1u);
    EXPECT_EQ(defaults().integerForKey(keys::kGuestUserId), 99);
}

// The report goes out under the logged-in user's id, or else the guest id, and is not sent when
// there is neither. Push registration follows the sending of a report and not its success.
TEST_F(Session, DeviceReport) {
    mgr().setScreenSizeProvider([] { return std::make_pair(1024, 768); });
    // Neither a user nor a guest id: nothing sent, no push registration.
    mgr().uploadDeviceAndIPAInfo();
    EXPECT_EQ(service_.RequestCount(), 0u);
    EXPECT_EQ(pushCalls_, 0);

    // A guest: its id and no token.
    defaults().setIntegerForKey(555, keys::kGuestUserId);
    mgr().uploadDeviceAndIPAInfo();
    auto reqs = service_.EntranceRequests("10007003");
    ASSERT_EQ(reqs.size(), 1u);
    // Refers into what reqs holds, so it must not be read once reqs is assigned again further
    // down.
    const auto& p = *reqs[0].parameter;
    EXPECT_EQ(p["userId"], 555);
    EXPECT_FALSE(p.contains("token"));
    EXPECT_EQ(p["imei"], "0123456789abcdef0123456789abcdef");
    // The texts from the bundle arrive as numbers: CFBundleVersion "230" as ipVersion and StoreID
    // "600" as ipSource.
    EXPECT_EQ(p["ipVersion"], 230);
    EXPECT_EQ(p["ipSource"], 600);
    EXPECT_EQ(p["screenWidth"], 1024);
    EXPECT_EQ(p["screenHeight"], 768);
    EXPECT_EQ(p["model"], UIDeviceHardware::platformString());
    EXPECT_EQ(p["release"], UIDeviceHardware::systemVersion());
    EXPECT_EQ(pushCalls_, 1);

    // A logged-in user wins over the guest id; a failure code is logged.
    auto me = std::make_shared<MeInfo>();
    me->userId = 8;
    me->token = "tk";
    mgr().setUserDetailInfo(me);
    service_.SetEntranceAnswer("10007003", Answer{200, R"({"TagCode":7003})"});
    LogCapture log;
    mgr().uploadDeviceAndIPAInfo();
    reqs = service_.EntranceRequests("10007003");
    // The requests were not cleared, so the guest's report is still at index 0 and the user's is
    // at index 1.
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ((*reqs[1].parameter)["userId"], 8);
    EXPECT_EQ((*reqs[1].parameter)["token"], "tk");
    EXPECT_TRUE(log.Contains("upload device and IPA info failed with error: 7003"));
    // Counted although the server answered with code 7003: a rejected report does not hold back
    // the registration.
    EXPECT_EQ(pushCalls_, 2);
    // A page that is not JSON is a failure too, not a silent success.
    service_.SetEntranceAnswer("10007003", Answer{200, "<html>busy</html>"});
    mgr().uploadDeviceAndIPAInfo();
    EXPECT_TRUE(log.Contains("upload device and IPA info failed: no JSON answer"));
}

// Store 600 is settled as not in review without a request. For 601 the answer settles the matter
// if it is a 200 object with the number 0 as TagCode, or with no TagCode but a version text. The
// app then counts as in review exactly when the version text equals its own. Anything else leaves
// it in review and unsettled.
TEST_F(Session, ReviewState) {
    struct Case {
        const char* storeID;
        std::optional<Answer> answer;  // nothing: the server is unreachable
        bool reviewing;
        bool settled;
        // What the fake service sees from the first check. It is 0 for the unreachable case,
        // because the refused connection never gets there.
        size_t requests;
        // Has a default and stands last, so that rows may leave it out. The rows that set it make
        // the app's version read like the number or boolean in the answer.
        const char* shortVersion = "2.3.0";
    } cases[] = {
        {"600", Answer{200, R"({"TagCode":0,"version":"2.3.0"})"}, false, true, 0},
        {"601", std::nullopt, true, false, 0},
        {"601", Answer{200, "<html></html>", "text/html"}, true, false, 1},
        {"601", Answer{200, R"({"TagCode":3})"}, true, false, 1},
        {"601", Answer{200, R"({"TagCode":0,"version":"2.3.0"})"}, true, true, 1},
        {"601", Answer{200, R"({"TagCode":0,"version":"2.2.9"})"}, false, true, 1},
        {"601", Answer{200, R"({"TagCode":0})"}, false, true, 1},
        {"601", Answer{200, R"({"version":"2.3.0"})"}, true, true, 1},
        // A version that is no text is not this one.
        {"601", Answer{200, R"({"TagCode":0,"version":2.3})"}, false, true, 1},
        {"601", Answer{200, R"({"TagCode":0,"version":["2.3.0"]})"}, false, true, 1},
        // Only a text is compared with this version's text: a number or a
        // boolean that would read as the same text names no version.
        {"601", Answer{200, R"({"TagCode":0,"version":2.3})"}, false, true, 1, "2.3"},
        {"601", Answer{200, R"({"TagCode":0,"version":3})"}, false, true, 1, "3"},
        {"601", Answer{200, R"({"TagCode":0,"version":true})"}, false, true, 1, "1"},
        {"601", Answer{200, R"({"TagCode":0,"version":"2.3"})"}, true, true, 1, "2.3"},
        // Nothing readable: asked again at the next launch.
        {"601", Answer{500, R"({"TagCode":0})"}, true, false, 1},
        {"601", Answer{200, "{}"}, true, false, 1},
        {"601", Answer{200, R"({"TagCode":"0"})"}, true, false, 1},
        {"601", Answer{200, R"({"version":2.3})"}, true, false, 1},
        {"601", Answer{200, R"([{"TagCode":0}])"}, true, false, 1},
    };
    LogCapture quiet;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.storeID) + " " + c.shortVersion + " " +
                     (c.answer ? c.answer->body : "(unreachable)"));
        // Both keys go before each row; a settled flag left by the previous row would stop the
        // check from asking.
        defaults().removeObjectForKey(keys::kHaveCheckReviewState);
        defaults().removeObjectForKey(keys::kReviewState);
        plat::Bundle::Main().SetInfoValue("StoreID", c.storeID);
        plat::Bundle::Main().SetInfoValue("CFBundleShortVersionString", c.shortVersion);
        service_.ClearRequests();
        // Declared outside the branch so that it lives through both checks of this round and the
        // port keeps refusing.
        testsupport::RefusingPort refusing;
        if (c.answer) {
            service_.UseAsServiceHosts();
            service_.SetEntranceAnswer("10007005", *c.answer);
        } else {
            plat::Config::Set(plat::config_keys::kApiHost, refusing.BaseUrl());
        }
        EXPECT_TRUE(mgr().isReviewing());  // unchecked counts as in review
        mgr().checkReviewState();
        EXPECT_EQ(mgr().isReviewing(), c.reviewing);
        EXPECT_EQ(defaults().boolForKey(keys::kHaveCheckReviewState), c.settled);
        EXPECT_EQ(service_.EntranceRequests("10007005").size(), c.requests);
        // Once settled, never asked again.
        mgr().checkReviewState();
        // A settled row keeps its count, while an unsettled one asks again and doubles it: 1
        // becomes 2, and the unreachable row stays at 2 * 0 = 0.
        EXPECT_EQ(service_.EntranceRequests("10007005").size(),
                  c.settled ? c.requests : 2 * c.requests);
    }
}

// A server that accepts the request but never answers must not hold the caller for the client's
// full time-out, since checkReviewState() blocks until it is done.
TEST_F(Session, AnUnansweredReviewCheckGivesUpWithinItsOwnShortTimeOut) {
    LogCapture quiet;
    // Raised from the fixture's 2 seconds so that the two time-outs can be told apart by the time
    // taken. The base TearDown clears it.
    plat::Config::Set("HttpTimeout", "10");  // the client's own
    defaults().removeObjectForKey(keys::kHaveCheckReviewState);
    defaults().removeObjectForKey(keys::kReviewState);
    plat::Bundle::Main().SetInfoValue("StoreID", "601");
    service_.UseAsServiceHosts();
    service_.SetHang(testsupport::FakeService::kEntrancePath, true);
    // A steady clock, so a change of the system time during the wait cannot falsify the result.
    const auto start = std::chrono::steady_clock::now();
    mgr().checkReviewState();
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    service_.SetHang(testsupport::FakeService::kEntrancePath, false);
    // The lower bound shows that the check really waited and did not fail at once for some other
    // reason; half a second is allowed for timer inaccuracy.
    EXPECT_GE(took, LoginUserInfoMgr::kReviewCheckTimeoutSeconds - 0.5);
    // Below the client's own time-out, which a check without its short one
    // would take; a loaded machine only adds to the short one.
    EXPECT_LT(took, 10);
    // Not settled: asked again at the next launch.
    EXPECT_FALSE(defaults().boolForKey(keys::kHaveCheckReviewState));
    EXPECT_TRUE(mgr().isReviewing());
}

// Known hardware ids map to a readable name, and an unknown one such as "iPad3,4" comes back
// unchanged, so a new device is still reported under its id.
TEST_F(Session, PlatformString) {
    struct Case {
        const char* id;
        const char* name;
    } cases[] = {{"iPad1,1", "iPad"},
                 {"iPhone3,1", "iPhone 4"},
                 {"iPod5,1", "iPod Touch 5G"},
                 {"i386", "iPhone Simulator"},
                 {"x86_64", "iPhone Simulator"},
                 {"iPad3,4", "iPad3,4"},
                 {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(UIDeviceHardware::platformString(c.id), c.name) << c.id;
    // Without an argument the id comes from the machine running the test, so no particular value
    // can be expected.
    EXPECT_FALSE(UIDeviceHardware::platform().empty());
}

// The manager keeps one object per partner and changes its delegate with each prepare call. The
// delegate is a plain pointer to a screen, so a screen that goes away has to be detached by
// passing nullptr.
TEST_F(Session, PartnerObjectsAreCreatedOnceAndTheirDelegateFollowsTheScreen) {
    int made = 0;
    mgr().setPartnerFactory(PartnerKind::Tencent, [&made] {
        ++made;
        return std::make_shared<FakePartner>();
    });
    // With no object yet, a null delegate must not cause one to be made; made stays 0 until the
    // next call.
    EXPECT_FALSE(mgr().prepareTencent(nullptr));  // no delegate, nothing made
    EXPECT_FALSE(mgr().tencent());
    OtherPlatformAuthDelegate a, b;
    // The cast is valid because the factory above makes nothing but FakePartner.
    auto t = std::static_pointer_cast<FakePartner>(mgr().prepareTencent(&a));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->delegate, &a);
    EXPECT_EQ(mgr().prepareTencent(&b), t);
    EXPECT_EQ(t->delegate, &b);
    mgr().prepareTencent(nullptr);
    EXPECT_EQ(t->delegate, nullptr);
    EXPECT_EQ(made, 1);
    mgr().onUserLogout();
    // The object is still known after its delegate was removed, so logout reaches it without a
    // screen.
    EXPECT_EQ(t->unauthorized, 1);
}

// Follows a saved login through the request, the answer and the record, then checks the other
// login types and the failures.
TEST_F(Session, AutoLoginWithTheSavedLogin) {
    // The &, =, +, the space and the non-ASCII characters would be changed by a missing or doubled
    // escaping step on the way to the server.
    mgr().saveLogin(kLoginTypePassword, std::string("alice"), std::string("pw&=+ 秘密"),
                    std::nullopt);
    service_.SetEntranceAnswer(
        "10001013", Answer{200, R"({"TagCode":0,"userId":31,"token":"new-token","money":5})"});
    // Optional, so that "not called back yet" differs from "called back with false".
    std::optional<bool> done;
    mgr().autoLogin([&](bool ok) { done = ok; });
    // The callback arrives through the main run loop, which is bound to this thread, so the test
    // has to run the loop until done is set, for at most 10 seconds.
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return done.has_value(); }, 10));
    EXPECT_TRUE(*done);
    EXPECT_EQ(mgr().userDetailInfo()->userId, 31);
    EXPECT_EQ(mgr().userDetailInfo()->token, "new-token");
    auto reqs = service_.EntranceRequests("10001013");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ((*reqs[0].parameter)["loginType"], -2);
    EXPECT_EQ((*reqs[0].parameter)["username"], "alice");
    EXPECT_EQ((*reqs[0].parameter)["psword"], "pw&=+ 秘密");
    EXPECT_FALSE(reqs[0].parameter->contains("uuid"));

    // The stored 100 reads as -2; a partner login sends its uuid only.
    defaults().setIntegerForKey(kLoginTypeLegacyPassword, keys::kOtherLoginType);
    // The old value is translated when it is read, so logins stored under it keep working and the
    // server is sent -2.
    EXPECT_EQ(mgr().savedLoginRequest()->loginType, -2);
    mgr().saveLogin(kLoginTypeQQ, std::nullopt, std::nullopt, std::string("qq-uuid"));
    auto partner = mgr().savedLoginRequest();
    EXPECT_EQ(partner->loginType, 1);
    EXPECT_EQ(partner->uuid, "qq-uuid");

    // Wrong password and unreadable answers fail; the record stays.
    for (const char* body : {R"({"TagCode":1030102})", "<html>gateway</html>"}) {
        LogCapture quiet;
        service_.SetEntranceAnswer("10001013", Answer{200, body});
        // Without this the result of the earlier login would end the wait below at once, before
        // the new answer arrived.
        done.reset();
        mgr().autoLogin([&](bool ok) { done = ok; });
        ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return done.has_value(); }, 10));
        EXPECT_FALSE(*done) << body;
        // User 31 is from the successful login at the top: a failed auto-login leaves the record
        // as it was.
        EXPECT_EQ(mgr().userDetailInfo()->userId, 31);
    }
}

// Takes a password and a token through saving, auto-login and logout, then searches the captured
// log lines for both and the preferences file for the password.
TEST_F(Session, SecretsStayOutOfUserDefaultsAndLogs) {
    LogCapture log;
    // Lowered to Debug so that the detailed lines are captured too; at Info a secret in a debug
    // line would go unnoticed.
    plat::SetLogLevel(plat::LogLevel::Debug);
    mgr().saveLogin(kLoginTypePassword, std::string("bob"), std::string("hunter2-secret"),
                    std::nullopt);
    auto me = std::make_shared<MeInfo>();
    me->userId = 3;
    me->token = "token-secret-xyz";
    mgr().setUserDetailInfo(me);
    service_.SetEntranceAnswer(
        "10001013", Answer{200, R"({"TagCode":0,"userId":3,"token":"token-secret-xyz"})"});
    std::optional<bool> done;
    mgr().autoLogin([&](bool ok) { done = ok; });
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return done.has_value(); }, 10));
    mgr().onUserLogout();
    ASSERT_TRUE(plat::DispatchQueue::WaitIdle(10));
    plat::SetLogLevel(plat::LogLevel::Info);
    EXPECT_FALSE(defaults().stringForKey(keys::kPassword));
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.find("hunter2-secret"), std::string::npos) << line;
        EXPECT_EQ(line.find("token-secret-xyz"), std::string::npos) << line;
    }
    // Reads the file itself, since a password could be stored there under some other key than the
    // one checked above.
    std::ifstream prefs(dir_ + "/data/preferences.json");
    std::string text((std::istreambuf_iterator<char>(prefs)), {});
    EXPECT_EQ(text.find("hunter2-secret"), std::string::npos);
}

// A plain TEST without the Session fixture, so it sets no override and looks at the identifier as
// the function gives it: 32 lower-case hex digits, the same on a second call.
TEST(DeviceIdentifier, LowerCaseHexMd5) {
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("AABBCCDDEEFF"), md5Hex("AABBCCDDEEFF"));
    std::string id = deviceIdentifier();
    ASSERT_EQ(id.size(), 32u);
    for (char c : id) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << id;
    EXPECT_EQ(deviceIdentifier(), id);  // stable
}

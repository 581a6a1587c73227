// The blocking and asynchronous transports against the fake service.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/net/HttpClient.h"
#include "service/HallRequests.h"
#include "service/HttpAsyncRequest.h"
#include "service/HttpSyncRequest.h"
#include "service/JSONMapping.h"
#include "service/PaymentRequests.h"
#include "service/StoreRequests.h"
#include "service/SystemRequests.h"
#include "tests/service/ServiceTestSupport.h"

using namespace service;
using servicetest::FakeServiceTest;
using servicetest::LogCapture;
using testsupport::Answer;
using testsupport::FakeService;

using Transport = FakeServiceTest;

// The payload mixes the form delimiters & and =, the + and % that decoders treat specially,
// non-ASCII text, quotes, a backslash and a newline. The test compares what the server decoded
// with the original, and then checks the raw body, so an encoder and decoder that share the same
// mistake do not pass unnoticed.
TEST_F(Transport, FormEncodingRoundTrip) {
    const std::string tricky = "a&b=c+d e%25 秀币 \"q\"\\ /?#\n";
    HttpRequestSearchParam search;
    search.fuzzyString = tricky;
    search.token = "tok=+&";
    service_.SetEntranceAnswer("10002008", Answer{200, R"({"TagCode":0,"roomList":[]})"});
    auto answer = HttpSyncRequest::requestWithPostObject(search);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, R"({"TagCode":0,"roomList":[]})");

    auto reqs = service_.EntranceRequests("10002008");
    ASSERT_EQ(reqs.size(), 1u);
    const auto& r = reqs[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.headers.at("content-type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(r.headers.at("content-length"), std::to_string(r.body.size()));
    // An & left unencoded inside the value would split the body into further fields, so the count
    // catches that apart from the content checks.
    EXPECT_EQ(r.form.size(), 1u);  // exactly one field
    ASSERT_TRUE(r.parameter);
    EXPECT_EQ((*r.parameter)["fuzzyString"], tricky);
    EXPECT_EQ((*r.parameter)["token"], "tok=+&");
    // The single field carries the whole parameter object as JSON, byte for byte what JSONString
    // gives for the same object.
    EXPECT_EQ(r.form.at("parameter"), *JSONString(search));
    // Only letters, digits, "-", "." and "_" travel unencoded.
    std::string encoded = r.body.substr(std::string("parameter=").size());
    EXPECT_EQ(r.body.rfind("parameter=", 0), 0u);
    // The cast matters: std::isalnum has undefined behaviour for negative values, and a plain char
    // above 127 can be negative.
    for (char c : encoded)
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '%' || c == '-' ||
                    c == '.' || c == '_')
            << c;
    // A space becomes %20 and not +, while a literal + becomes %2B, so a decoder that reads + as a
    // space still gets the original text back.
    EXPECT_EQ(plat::FormEncode("a b+c"), "a%20b%2Bc");
}

// Three kinds of destination are covered through the blocking transport: a room list goes to the
// CDN, the two PayPal requests go to paths of their own, and the money request goes to the
// entrance.
TEST_F(Transport, RoutingTable) {
    HttpRequestRoomListParam page2;
    page2.start = 35;
    page2.offset = 32;
    // start-35 and offset-32 come from the two fields set above. The test never sets catalogId or
    // platform, so 14 and 4 have to be filled in without the caller's help.
    const std::string cdnPath = "/I/10002002/P/catalogId-14_start-35_offset-32_platform-4/json.js";
    service_.SetCdnFile(cdnPath, R"({"TagCode":0,"pageTotal":3})");
    EXPECT_EQ(HttpSyncRequest::requestWithPostObject(page2), R"({"TagCode":0,"pageTotal":3})");

    HttpRequestPayPalParam order;
    order.payMoney = 500;
    HttpRequestPayPalSuccessParam confirm;
    service_.SetPathAnswer("/api8/s0", Answer{200, R"({"TagCode":0,"orderId":"o1"})"});
    service_.SetPathAnswer("/api8/s1", Answer{200, R"({"TagCode":0,"money":9})"});
    EXPECT_EQ(HttpSyncRequest::requestWithPostObject(order), R"({"TagCode":0,"orderId":"o1"})");
    EXPECT_EQ(HttpSyncRequest::requestWithPostObject(confirm), R"({"TagCode":0,"money":9})");
    // No answer is registered for this request, so the fake's default has to serve; the check
    // needs only that some answer arrives.
    HttpRequestMoneyParam money;
    EXPECT_TRUE(HttpSyncRequest::requestWithPostObject(money));

    auto cdn = service_.RequestsTo(std::string(FakeService::kCdnBase) + cdnPath);
    ASSERT_EQ(cdn.size(), 1u);
    EXPECT_EQ(cdn[0].method, "POST");
    // The CDN path already holds the parameters, so the request is still a POST but has an empty
    // body and no parameter field.
    EXPECT_TRUE(cdn[0].body.empty());
    EXPECT_FALSE(cdn[0].parameter);
    auto s0 = service_.RequestsTo("/api8/s0");
    ASSERT_EQ(s0.size(), 1u);
    // The separate payment paths do not replace the function tag: each request still carries its
    // own, next to its parameters.
    EXPECT_EQ(s0[0].funcTag, "10005901");
    EXPECT_EQ((*s0[0].parameter)["payMoney"], 500);
    ASSERT_EQ(service_.RequestsTo("/api8/s1").size(), 1u);
    EXPECT_EQ(service_.RequestsTo("/api8/s1")[0].funcTag, "10005902");
    EXPECT_EQ(service_.EntranceRequests("10005030").size(), 1u);
}

// Each status goes through both blocking entry points, the parameter object and the plain URL,
// with bodies that would parse as good answers. Only the status can make them fail.
TEST_F(Transport, ErrorStatusIsAFailedExchange) {
    // An error page, even one that looks like an answer, is no answer.
    for (int status : {400, 404, 500, 503}) {
        SCOPED_TRACE(status);
        service_.SetEntranceAnswer("10007005", Answer{status, R"({"TagCode":0})"});
        HttpRequestReviewingParam review;
        // A new capture for each status keeps a line logged in an earlier round from satisfying
        // the check.
        LogCapture log;
        EXPECT_FALSE(HttpSyncRequest::requestWithPostObject(review));
        EXPECT_TRUE(log.Contains("http request failed"));
        service_.SetPathAnswer("/lookup", Answer{status, R"({"permit":1})"});
        EXPECT_FALSE(HttpSyncRequest::requestURLWithParameter(service_.BaseUrl() + "/lookup"));
    }
    // 202 shows that success is not tied to the exact status 200.
    service_.SetEntranceAnswer("10007005", Answer{202, R"({"TagCode":0})"});
    EXPECT_EQ(HttpSyncRequest::requestWithPostObject(HttpRequestReviewingParam()),
              R"({"TagCode":0})");
}

TEST_F(Transport, RedirectsAreFollowed) {
    Answer moved{302, "", "text/plain"};
    // The Location is relative, so the client has to resolve it against the host it called. The
    // test checks that the second request arrives, not which method it uses.
    moved.headers = {{"Location", "/moved/entrance"}};
    service_.SetPathAnswer(FakeService::kEntrancePath, moved);
    service_.SetPathAnswer("/moved/entrance", Answer{200, R"({"TagCode":0,"moved":1})"});
    HttpRequestReviewingParam review;
    EXPECT_EQ(HttpSyncRequest::requestWithPostObject(review), R"({"TagCode":0,"moved":1})");
    EXPECT_EQ(service_.RequestsTo("/moved/entrance").size(), 1u);
}

TEST_F(Transport, RefusedAndTimedOutExchangesGiveNothing) {
    HttpRequestReviewingParam review;
    {
        testsupport::RefusingPort refusing;
        // Only the API host is pointed at the refusing port; the second check in this block passes
        // its full URL and does not depend on the setting.
        plat::Config::Set(plat::config_keys::kApiHost, refusing.BaseUrl());
        LogCapture log;
        EXPECT_FALSE(HttpSyncRequest::requestWithPostObject(review));
        EXPECT_TRUE(log.Contains("http request failed"));
        EXPECT_FALSE(HttpSyncRequest::requestURLWithParameter(refusing.BaseUrl() + "/x"));
    }
    // Undoes the host override above. Without it the timeout half would meet a refused connection
    // again and pass for the wrong reason.
    service_.UseAsServiceHosts();
    // The setting is stored as text. A short limit matters because the call blocks this thread
    // until the hanging exchange is given up.
    plat::Config::Set("HttpTimeout", "0.5");
    service_.SetHang(FakeService::kEntrancePath, true);
    LogCapture log;
    EXPECT_FALSE(HttpSyncRequest::requestWithPostObject(review));
    EXPECT_TRUE(log.Contains("http request failed"));
    service_.SetHang(FakeService::kEntrancePath, false);
}

// Covers the two ways to pass values: a query already in the URL stays in the target with an empty
// body, while a map of fields is form-encoded into the body.
TEST_F(Transport, RequestURLWithParameter) {
    service_.SetPathAnswer("/lookup", Answer{200, R"({"permit":1,"ws":"ws://h/"})"});
    std::string url = service_.BaseUrl() + "/lookup?roomId=5&userId=0&platform=4&softVersion=10000";
    EXPECT_EQ(HttpSyncRequest::requestURLWithParameter(url), R"({"permit":1,"ws":"ws://h/"})");
    EXPECT_TRUE(HttpSyncRequest::requestURLWithParameter(service_.BaseUrl() + "/lookup",
                                                         {{"token", "t k&="}}));
    auto reqs = service_.RequestsTo("/lookup");
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_TRUE(reqs[0].body.empty());
    // The whole target is compared, so the query may be neither reordered, re-encoded nor moved
    // into the body.
    EXPECT_EQ(reqs[0].target, "/lookup?roomId=5&userId=0&platform=4&softVersion=10000");
    EXPECT_EQ(reqs[1].form, (std::map<std::string, std::string>{{"token", "t k&="}}));
}

TEST_F(Transport, Upload) {
    std::string bytes(300000, '\0');
    // Since 7 and 256 share no factor, i * 7 cut to a byte runs through all 256 values before it
    // repeats. The payload therefore holds NULs, line breaks and high bytes, which shows that the
    // upload treats it as binary and not as text.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    service_.SetPathAnswer("/upload", Answer{200, R"({"rc":0,"body":{"fileId":3}})"});
    std::vector<double> progress;
    auto answer = HttpSyncRequest::uploadWithUrlAndDataAndProgress(
        service_.BaseUrl() + "/upload", bytes, [&](double p) { progress.push_back(p); });
    ASSERT_TRUE(answer);
    // Unlike the other blocking calls, which return the answer's text, an upload returns parsed
    // JSON.
    EXPECT_EQ((*answer)["body"]["fileId"], 3);
    auto reqs = service_.RequestsTo("/upload");
    ASSERT_EQ(reqs.size(), 1u);
    ASSERT_EQ(reqs[0].files.size(), 1u);
    EXPECT_EQ(reqs[0].files[0].name, "inputFile");
    EXPECT_EQ(reqs[0].files[0].filename, "file");
    EXPECT_EQ(reqs[0].files[0].contentType, "application/octet-stream");
    EXPECT_EQ(reqs[0].files[0].content, bytes);
    // This has to be fatal, because front() and back() on an empty vector are undefined.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0.0);
    EXPECT_EQ(progress.back(), 1.0);
    // is_sorted accepts equal neighbours, so a value may be reported twice but progress may not go
    // backwards.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    // An answer that is not JSON gives nothing; a refused upload logs.
    service_.SetPathAnswer("/upload", Answer{200, "<html>stored</html>", "text/html"});
    EXPECT_FALSE(
        HttpSyncRequest::uploadWithUrlAndDataAndProgress(service_.BaseUrl() + "/upload", "x"));
    testsupport::RefusingPort refusing;
    LogCapture log;
    EXPECT_FALSE(
        HttpSyncRequest::uploadWithUrlAndDataAndProgress(refusing.BaseUrl() + "/upload", "x"));
    EXPECT_TRUE(log.Contains("upload failed with error: "));
}

// ---- asynchronous requests ----------------------------------------------

namespace {

// Keeps what the latest report delivered and how many there were. The fields have no lock, which
// works as long as reports arrive on the thread that runs the main loop; onMain records whether
// they did.
struct Recorder : HttpAsyncRequestDelegate {
    int calls = 0;
    std::optional<std::string> result;
    bool hadError = false;
    bool onMain = false;
    void GetresultWitherror(const std::optional<std::string>& r, const HttpError* error) override {
        ++calls;
        result = r;
        // Only the presence of an error is kept, not the pointer, so the tests do not depend on
        // how long the error object lives.
        hadError = error != nullptr;
        onMain = plat::RunLoop::Main().IsCurrentThread();
    }
};

}  // namespace

TEST_F(Transport, AsyncReportsOnTheMainThread) {
    service_.SetEntranceAnswer("10005030", Answer{200, R"({"TagCode":0,"money":12})"});
    HttpRequestMoneyParam money;
    Recorder rec;
    auto req = HttpAsyncRequest::initWithPostObject(money);
    // Setting the delegate after creating the request misses nothing: reports are delivered on the
    // main thread, and this thread does not run the main loop until RunUntil.
    req->setDelegate(&rec);
    // The time limit turns a lost report into a failure instead of an endless wait.
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return rec.calls > 0; }, 10));
    EXPECT_EQ(rec.calls, 1);
    EXPECT_TRUE(rec.onMain);
    EXPECT_FALSE(rec.hadError);
    EXPECT_EQ(rec.result, R"({"TagCode":0,"money":12})");
}

// Answers are read up to 4 MiB (a hall page of 35 rooms is a few tens of
// kB): one of exactly that size arrives whole through both transports, one
// byte more is a failed exchange, not a crash.
TEST_F(Transport, AnswersAreReadUpToFourMiB) {
    const size_t limit = 4u << 20;
    const std::string head = R"({"TagCode":0,"pad":")", tail = R"("})";
    for (size_t size : {limit, limit + 1}) {
        SCOPED_TRACE(size);
        // The padding is worked out so that the whole body, not the pad, has the wanted size: head
        // is 20 bytes and tail 2, so the limit of 4194304 needs 4194282 times 'x'.
        const std::string body = head + std::string(size - head.size() - tail.size(), 'x') + tail;
        service_.SetEntranceAnswer("10007005", Answer{200, body});
        HttpRequestReviewingParam review;
        auto answer = HttpSyncRequest::requestWithPostObject(review);
        EXPECT_EQ(answer.has_value(), size == limit);
        if (answer) {
            EXPECT_EQ(answer->size(), size);
        }
        Recorder rec;
        auto req = HttpAsyncRequest::initWithPostObject(review);
        req->setDelegate(&rec);
        ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return rec.calls > 0; }, 10));
        EXPECT_EQ(rec.result.has_value(), size == limit);
        // Result and error exclude each other: the delegate gets an error exactly when it gets no
        // text.
        EXPECT_EQ(rec.hadError, size != limit);
    }
}

// Differs from the blocking transport on purpose of the check: RoutingTable sees the same PayPal
// order at /api8/s0, while here it must reach the entrance and leave that path untouched.
TEST_F(Transport, AsyncRoutesCdnToTheCdnAndPaymentsToTheEntrance) {
    HttpRequestActivityParam banners;
    service_.SetCdnFile("/I/10002006/P/isTop-1_platform-4/json.js",
                        R"({"TagCode":0,"activityList":[]})");
    Recorder a, b;
    auto r1 = HttpAsyncRequest::initWithPostObject(banners);
    r1->setDelegate(&a);
    HttpRequestPayPalParam order;
    auto r2 = HttpAsyncRequest::initWithPostObject(order);
    r2->setDelegate(&b);
    // Waits for both reports, so the order in which the two exchanges finish does not matter.
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return a.calls && b.calls; }, 10));
    EXPECT_EQ(a.result, R"({"TagCode":0,"activityList":[]})");
    EXPECT_EQ(b.result, R"({"TagCode":0})");
    EXPECT_EQ(service_.EntranceRequests("10005901").size(), 1u);
    EXPECT_TRUE(service_.RequestsTo("/api8/s0").empty());
    auto cdn = service_.RequestsTo(std::string(FakeService::kCdnBase) +
                                   "/I/10002006/P/isTop-1_platform-4/json.js");
    ASSERT_EQ(cdn.size(), 1u);
    EXPECT_FALSE(cdn[0].parameter);
}

TEST_F(Transport, AsyncFailureGivesNothingAndAnError) {
    testsupport::RefusingPort refusing;
    plat::Config::Set(plat::config_keys::kApiHost, refusing.BaseUrl());
    HttpRequestMoneyParam money;
    Recorder rec;
    LogCapture log;
    auto req = HttpAsyncRequest::initWithPostObject(money);
    req->setDelegate(&rec);
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return rec.calls > 0; }, 10));
    EXPECT_FALSE(rec.result);
    EXPECT_TRUE(rec.hadError);
    // The blocking transport logs a line for the same refusal; here the delegate's error is the
    // only sign of it.
    EXPECT_TRUE(log.Lines().empty());  // nothing is logged

    // An error page fails the same way.
    service_.UseAsServiceHosts();
    service_.SetEntranceAnswer("10005030", Answer{500, R"({"TagCode":0,"money":9})"});
    Recorder page;
    // The second request gets a recorder of its own, because the first one already has calls above
    // zero and would end the wait at once.
    auto req2 = HttpAsyncRequest::initWithPostObject(money);
    req2->setDelegate(&page);
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return page.calls > 0; }, 10));
    EXPECT_FALSE(page.result);
    EXPECT_TRUE(page.hadError);
}

// Covers the two ways an owner can let go: clearing the delegate while keeping the request, and
// dropping the request while its delegate is still set.
TEST_F(Transport, AsyncReportsNothingAfterTheOwnerLetGo) {
    HttpRequestMoneyParam money;
    Recorder detached, released;
    auto r1 = HttpAsyncRequest::initWithPostObject(money);
    r1->setDelegate(&detached);
    r1->setDelegate(nullptr);
    auto r2 = HttpAsyncRequest::initWithPostObject(money);
    r2->setDelegate(&released);
    r2.reset();
    // Both exchanges still reach the server; their reports are dropped.
    ASSERT_TRUE(service_.WaitForRequests(2, 10));
    // The order of the waits gives the zero counts their meaning. First the server has seen both
    // requests, then the background work is finished, and last the main loop runs whatever was
    // posted to it. Without the last step a wrongly sent report could still be queued and the
    // counts would be 0 anyway.
    ASSERT_TRUE(plat::DispatchQueue::WaitIdle(10));
    plat::RunLoop::Main().RunUntil([] { return plat::RunLoop::Main().PendingPostCount() == 0; }, 5);
    EXPECT_EQ(detached.calls, 0);
    EXPECT_EQ(released.calls, 0);
}

// The demo service's canned data answers the hall and login as the client asks.

#include "service/AccountRequests.h"
#include "service/HallRequests.h"
#include "service/HttpResponseResult.h"
#include "service/HttpSyncRequest.h"
#include "service/JSONMapping.h"
#include "service/UserInfo.h"
#include "tests/service/ServiceTestSupport.h"
#include "tools/demo-service/DemoData.h"

using namespace service;

using DemoService = servicetest::FakeServiceTest;

// The room list request uses "offset" as the page size and "start" as the first row. With 40
// canned rooms, 35 to a page gives a full first page and 2 pages in all.
TEST_F(DemoService, HallPagesAndLogin) {
    demo::InstallDemoData(service_);
    HttpRequestRoomListParam page1;
    page1.offset = 35;
    HttpResponseRoomListResult r1;
    ASSERT_TRUE(setJSONObjectValue(*HttpSyncRequest::requestWithPostObject(page1), r1));
    EXPECT_EQ(r1.TagCode, 0);
    EXPECT_EQ(r1.roomTotal, 40);
    EXPECT_EQ(r1.pageTotal, 2);
    EXPECT_EQ(r1.roomList->size(), 35u);
    // List entries arrive as raw JSON objects, so a room becomes a record only when it is read
    // into one here.
    UserRoomInfo first;
    setJSONObjectValue((*r1.roomList)[0], first);
    EXPECT_GT(first.roomId, 0);
    EXPECT_TRUE(first.nickname);

    HttpRequestRoomListParam page2;
    page2.start = 35;
    page2.offset = 32;
    HttpResponseRoomListResult r2;
    ASSERT_TRUE(setJSONObjectValue(*HttpSyncRequest::requestWithPostObject(page2), r2));
    // Starting at row 35 leaves 40 - 35 = 5 rooms, so the last page comes back short although 32
    // were asked for.
    EXPECT_EQ(r2.roomList->size(), 5u);

    HttpRequestUnifiedLoginParam login;
    login.loginType = -2;
    login.username = "demo";
    login.psword = "demo";
    MeInfo me;
    ASSERT_TRUE(setJSONObjectValue(*HttpSyncRequest::requestWithPostObject(login), me));
    EXPECT_GT(me.userId, 0);
    EXPECT_TRUE(me.token);
    // Only the password differs from the accepted request, so the other code can come from nothing
    // else.
    login.psword = "wrong";
    EXPECT_EQ(classifyAnswer(HttpSyncRequest::requestWithPostObject(login)).tagCode,
              kLoginWrongPassword);
}

TEST(DemoData, ParseCdnPath) {
    auto q = demo::ParseCdnPath("/I/10002002/P/catalogId-14_start-0_offset-35_platform-4/json.js");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->funcTag, "10002002");
    EXPECT_EQ(q->values.at("catalogId"), 14);
    EXPECT_EQ(q->values.at("offset"), 35);
    // In turn: a parameter with no value, a path without the layout, a value that is no number,
    // and an ending other than "json.js".
    for (const char* bad :
         {"/I/1/P/x/json.js", "/x", "/I/1/P/a-b/json.js", "/I/10002001/P/platform-4/json"})
        EXPECT_FALSE(demo::ParseCdnPath(bad)) << bad;
}

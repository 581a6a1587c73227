// The partners' authorise pages drawn by the real web engine inside the
// login dialog, against the fake Sina Weibo and QQ platforms: the page is laid
// out at the size it is shown, and its buttons are tapped where it draws them.

#include "PartnerTestSupport.h"
#include "platform/ui/Window.h"
#include "tests/support/fake/FakePartners.h"

using namespace accountstest;

namespace {

class PartnerPagesTest : public PartnerLoginTest {
  protected:
    void SetUp() override {
        PartnerLoginTest::SetUp();
        testsupport::FakePartnerOptions options;
        options.sinaAppKey = "1234";
        options.sinaAppSecret = "0123456789abcdef0123456789abcdef";
        options.qqAppId = "100200";
        options.qqVipEnd = 1900000000;
        fake = std::make_unique<testsupport::FakePartners>(service, options);
        ui::WebView::setEngineEnabled(true);
    }
    void TearDown() override {
        ui::WebView::setEngineEnabled(false);
        PartnerLoginTest::TearDown();
    }
    // The engine starts its processes once: its waits are longer.
    static bool engineUntil(const std::function<bool()>& condition) {
        return plat::RunLoop::Main().RunUntil(condition, 60);
    }
    // Waits until the page is drawn with the button; its frame in the web view.
    ui::Rect drawnButton(WebAuthorizeView& page, const char* id) {
        std::optional<ui::Rect> frame;
        EXPECT_TRUE(engineUntil([&] {
            if (page.webView->isLoading() || page.webView->enginePictureCount() == 0) return false;
            frame = page.webView->elementFrame(id);
            return frame.has_value();
        }));
        return frame.value_or(ui::Rect{});
    }
    std::string script(WebAuthorizeView& page, const std::string& js) {
        return page.webView->stringByEvaluatingJavaScriptFromString(js);
    }
    std::unique_ptr<testsupport::FakePartners> fake;
};

}  // namespace

TEST_F(PartnerPagesTest, SinaWeiboPageFillsTheDialogAndItsAllowButtonLogsIn) {
    listener.bindAnswered = true;
    auto sina = prepareSina();
    sina->authorizeWithParentView(parent.get());
    auto page = pageIn(parent.get());
    ASSERT_TRUE(page);
    const ui::Rect allow = drawnButton(*page, testsupport::kFakePartnerAllowId);
    // Laid out at the size shown: the web view's own width and height, unscrolled.
    const ui::Size size = page->webView->bounds().size;
    EXPECT_EQ(size.width, 540 - 22);
    EXPECT_EQ(size.height, 620 - 21);
    EXPECT_EQ(script(*page, "innerWidth + 'x' + innerHeight"),
              std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)));
    EXPECT_EQ(script(*page, "scrollX + ',' + scrollY"), "0,0");
    auto picture = page->webView->enginePicture();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->PixelWidth(), int(size.width));
    EXPECT_EQ(picture->PixelHeight(), int(size.height));
    // The button is drawn in the partner's colour where the page says it is.
    ASSERT_TRUE(allow.MaxX() <= size.width && allow.MaxY() <= size.height);
    const ui::Point inWindow = page->webView->convertPointToView(
        {allow.X() + 4, allow.MidY()}, window.get());
    EXPECT_TRUE(engineUntil([&] {
        auto drawn = ui::RenderView(window.get());
        return drawn && drawn->PixelAt(int(inWindow.x), int(inWindow.y)) >> 8 == 0xe6162du;
    }));

    ASSERT_TRUE(ui::TapAt(page->webView.get(), allow.Center()));
    ASSERT_TRUE(engineUntil([&] { return !listener.profiles.empty() && !listener.binds.empty(); }));
    ASSERT_TRUE(listener.profiles[0]);
    EXPECT_EQ((*listener.profiles[0])["uuid"], "1850001");
    EXPECT_EQ((*listener.profiles[0])["name"], "微博看客");
    EXPECT_EQ(listener.binds, (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_TRUE(sina->isAuthValid());
    EXPECT_EQ(pageIn(parent.get()), nullptr);
    // The bound account posts the application's share text with its picture.
    ASSERT_TRUE(engineUntil([&] { return !listener.sent.empty(); }));
    EXPECT_EQ(listener.sent, std::vector<bool>{true});
    auto posts = fake->posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].api, "statuses/upload");
}

TEST_F(PartnerPagesTest, RefusedAndCancelledQQLogins) {
    listener.bindAnswered = true;
    auto qq = prepareQQ();
    // The page's refuse button: a failed login, so the binding fails too.
    qq->authorizeWithParentView(parent.get());
    auto page = pageIn(parent.get());
    ASSERT_TRUE(page);
    const ui::Rect deny = drawnButton(*page, testsupport::kFakePartnerDenyId);
    ASSERT_TRUE(ui::TapAt(page->webView.get(), deny.Center()));
    ASSERT_TRUE(engineUntil([&] { return !listener.profiles.empty(); }));
    EXPECT_FALSE(listener.profiles[0]);
    EXPECT_EQ(listener.binds, (std::vector<std::optional<std::string>>{"绑定失败"}));
    EXPECT_EQ(listener.cancelled, 0);
    EXPECT_FALSE(qq->isAuthorized());
    // The dialog's close button: a cancel, nothing else.
    page = login(*qq);
    ASSERT_TRUE(page);
    drawnButton(*page, testsupport::kFakePartnerAllowId);
    ASSERT_TRUE(ui::TapAt(page->closeButton.get(), page->closeButton->bounds().Center()));
    EXPECT_EQ(listener.cancelled, 1);
    EXPECT_EQ(listener.profiles.size(), 1u);
    // Allowed: the token from the page serves the profile and the membership.
    page = login(*qq);
    ASSERT_TRUE(page);
    const ui::Rect allow = drawnButton(*page, testsupport::kFakePartnerAllowId);
    ASSERT_TRUE(ui::TapAt(page->webView.get(), allow.Center()));
    ASSERT_TRUE(engineUntil([&] { return listener.profiles.size() == 2 && !listener.vip.empty(); }));
    ASSERT_TRUE(listener.profiles[1]);
    EXPECT_EQ((*listener.profiles[1])["uuid"], "OPENID0001");
    EXPECT_EQ((*listener.profiles[1])["gender"], 1);
    EXPECT_EQ(listener.vip, std::vector<bool>{true});
    EXPECT_TRUE(qq->isAuthValid());
}

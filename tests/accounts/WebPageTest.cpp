// The web page screen: a page ends itself through a "complete(...)" address,
// store links leave the application, the back action walks the page history.

#include <cctype>

#include "AccountsTestSupport.h"
#include "accounts/RUXOAnnouncementViewController.h"
#include "app/RUXOAppDelegate.h"

using namespace accountstest;

namespace {

// Serves pages from memory, so that a test decides by the address alone whether a load succeeds.
class WebPageTest : public AccountsTest {
  protected:
    void SetUp() override {
        AccountsTest::SetUp();
        // An address containing "/missing" yields no content, which the web view treats as a
        // failed load. Other pages carry their own address as the body.
        ui::WebView::setContentProvider([](const std::string& url) -> std::optional<std::string> {
            if (url.find("/missing") != std::string::npos) return std::nullopt;
            return "<html><body>" + url + "</body></html>";
        });
    }
    void TearDown() override {
        // The provider is set on the class, not on one web view, so it would otherwise stay in
        // force for later tests.
        ui::WebView::setContentProvider(nullptr);
        AccountsTest::TearDown();
    }
    // Returns once the first page has loaded and the loading view is gone, so tests start from a
    // settled history. The check is an EXPECT because ASSERT needs a function returning void.
    std::shared_ptr<RUXOAnnouncementViewController> open(std::optional<std::string> title) {
        auto page = std::make_shared<RUXOAnnouncementViewController>();
        page->strUrl = "http://h/task";
        page->strTitle = std::move(title);
        present(page);
        EXPECT_TRUE(runUntil([&] { return !page->webView->isLoading() && !page->loadingView; }));
        return page;
    }
};

TEST_F(WebPageTest, EndingsAndStoreLinksAreNotLoaded) {
    auto page = open(std::nullopt);
    // Without a title the page falls back to this one.
    EXPECT_EQ(page->title(), "公告");
    EXPECT_EQ(page->webView->currentURL(), "http://h/task");
    const std::string host = RUXOAppDelegate::storeHost();
    const std::string store = "https://" + host;
    std::string upperHost = host;
    // toupper is undefined for negative values other than EOF, hence the cast of a possibly signed
    // char.
    for (char& ch : upperHost) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    // loads is what the navigation is expected to return, and leavesTheApp says whether the
    // address goes to the application instead. Both are false for a page that ends itself.
    struct Case {
        std::string url;
        bool loads, leavesTheApp;
        std::string handedOn = {};  // when not the address itself
    } cases[] = {
        {"http://h/task/complete(true)", false, false},
        {"http://h/task/complete(false)", false, false},
        {"http://h/complete(true)?next=1", true, false},  // not at the end: a page like any
        {"http://h/complete(false)/more", true, false},
        {store + "/cn/app/id1", false, true},
        {"http://h/" + store, true, false},  // the store address inside another one
        {"https://" + host + ":443/app/id1?mt=8", false, true},
        // The scheme and host in any case: the browser gets the scheme in lower case.
        {"HTTPS://" + host + "/cn/app/id1", false, true, store + "/cn/app/id1"},
        {"Https://" + upperHost + "/app/id1", false, true, "https://" + upperHost + "/app/id1"},
        {"HTTPS://" + host + ".evil.example/", true, false},
        {"HTTP://" + host + "/app/id1", true, false},
        // Addresses that start with the store's text but lead elsewhere.
        {store + ".evil.example/app/id1", true, false},
        {store + "@evil.example/app/id1", true, false},
        {store + ":x@evil.example/", true, false},
        {store + "\\@evil.example/", true, false},
        {store + "evil.example/", true, false},
    };
    // One page serves all cases in turn, so the address and the count of opened addresses carry
    // over and are compared with their values from just before the step.
    for (auto& c : cases) {
        const size_t opened = ui::Application::sharedApplication().openedURLCount();
        const std::string before = page->webView->currentURL();
        EXPECT_EQ(page->webView->simulateNavigation(c.url), c.loads) << c.url;
        ASSERT_TRUE(runUntil([&] { return !page->webView->isLoading(); }));
        // A refused navigation leaves the earlier page current.
        EXPECT_EQ(page->webView->currentURL(), c.loads ? c.url : before) << c.url;
        auto& urls = ui::Application::sharedApplication().openedURLs();
        EXPECT_EQ(ui::Application::sharedApplication().openedURLCount(),
                  opened + (c.leavesTheApp ? 1 : 0))
            << c.url;
        // Read only when this case opened something; otherwise the last entry would belong to an
        // earlier case.
        if (c.leavesTheApp) {
            EXPECT_EQ(urls.back(), c.handedOn.empty() ? c.url : c.handedOn);
        }
        // The tablet layout's back action does nothing: the page stays shown.
        EXPECT_TRUE(root->presentedViewController()) << c.url;
    }
}

// Builds the history task, a, b, walks it back to its start, and then checks a load that fails.
TEST_F(WebPageTest, BackWalksThePagesAndAFailedLoadSaysSo) {
    auto page = open("任务");
    EXPECT_EQ(page->title(), "任务");
    for (const char* url : {"http://h/a", "http://h/b"}) {
        page->webView->simulateNavigation(url);
        // Waits for each page to become current, so that it has its own place in the history
        // before the next one starts.
        ASSERT_TRUE(runUntil([&] { return page->webView->currentURL() == url; }));
    }
    // From b the steps lead to a and then to task. The third finds nothing further back and stays
    // on task.
    for (const char* url : {"http://h/a", "http://h/task", "http://h/task"}) {
        page->onBackButtonTaped(nullptr);
        ASSERT_TRUE(runUntil([&] { return !page->webView->isLoading(); }));
        EXPECT_EQ(page->webView->currentURL(), url);
    }
    EXPECT_FALSE(page->webView->canGoBack());

    page->webView->simulateNavigation("http://h/missing");
    EXPECT_EQ(waitForToast(page->view()), "加载失败");
    // The loading view must go away after a failure too, not only after a finished page.
    EXPECT_FALSE(page->loadingView);
}

}  // namespace

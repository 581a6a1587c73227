/*
 * Binds the main run loop to the test's thread, switches the engine on, shows the web view in a
 * window and gives it to a manager, whose load and name-click callbacks Delegate records. Tests
 * wait for those records through RunUntil.
 */
#pragma once
// A chat page of 320 x 300 points in the real web engine, driven through its
// manager, for the chat page's tests; the engine is off again when it goes.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "room/ChatWebViewManager.h"

namespace chatpagetest {

struct Delegate : room::ChatWebViewManagerDelegate {
    int loaded = 0;
    std::vector<std::pair<int, std::string>> clicked;
    // The comma counts the load first and then answers true.
    bool onInitWebViewCompleted(ui::WebView*) override { return ++loaded, true; }
    bool onUserClickedAndName(int id, const std::string& name) override {
        clicked.emplace_back(id, name);
        return true;
    }
};

// Gives up after 60 and then reports failure, so callers must check the result.
inline bool RunUntil(const std::function<bool()>& c) {
    return plat::RunLoop::Main().RunUntil(c, 60);
}

struct LoadedChatPage {
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<ui::WebView> web = std::make_shared<ui::WebView>(ui::Rect(0, 0, 320, 300));
    Delegate delegate;
    std::unique_ptr<room::ChatWebViewManager> mgr;

    LoadedChatPage() {
        plat::RunLoop::Main().BindToCurrentThread();
        ui::WebView::setEngineEnabled(true);
        window->makeKeyAndVisible();
        window->addSubview(web);
        mgr = std::make_unique<room::ChatWebViewManager>(web.get());
        mgr->delegate = &delegate;
    }
    // The manager was built on the raw pointer from web.get(), so it is shut down and destroyed
    // while the view still exists, and only then does the engine go off.
    ~LoadedChatPage() {
        mgr->unInit();
        mgr.reset();
        ui::WebView::setEngineEnabled(false);
    }
    LoadedChatPage(const LoadedChatPage&) = delete;
    LoadedChatPage& operator=(const LoadedChatPage&) = delete;
};

}  // namespace chatpagetest

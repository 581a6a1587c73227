#pragma once
// The client as the demo runs it, for the window benches: the bundled demo
// service, the launch steps and the desktop window on the current display.

#include <cstdio>
#include <memory>
#include <string>

#include "app/RUXOAppDelegate.h"
#include "client/ClientInstall.h"
#include "client/DesktopWindow.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/NamedImages.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowDisplay.h"
#include "tools/demo-service/DemoStack.h"

struct DemoClient {
    demo::DemoStack stack{SHOWROOM_FIXTURES_DIR};
    RUXOAppDelegate app;
    std::unique_ptr<ui::WindowDisplay> window;

    // Starts the service and launches the client into its window; says why
    // on stderr when it cannot.
    bool Launch() {
        plat::Bundle::Main().SetResourcesDirectory(SHOWROOM_RESOURCES_DIR);
        gfx::SetResourceDirectories(
            {SHOWROOM_RESOURCES_DIR, std::string(SHOWROOM_RESOURCES_DIR) + "/images"});
        std::string error;
        if (!stack.Start(error, 1)) {
            std::fprintf(stderr, "demo service: %s\n", error.c_str());
            return false;
        }
        client::InstallClient();
        auto& application = ui::Application::sharedApplication();
        application.setDelegate(&app);
        app.applicationDidFinishLaunchingWithOptions(&application, {});
        client::AfterLaunch(app);
        app.applicationDidBecomeActive(&application);
        window = client::OpenDesktopWindow(app, [] {});
        if (!window) std::fprintf(stderr, "no window\n");
        return window != nullptr;
    }

    // Ends the client and the service, in the order a quit takes.
    void Close() {
        auto& application = ui::Application::sharedApplication();
        application.terminate();
        window.reset();
        application.setDelegate(nullptr);
        plat::RunLoop::Main().Reset();
        stack.Stop();
    }
};

#pragma once
// What the tests of the whole client do first: the main run loop on this
// thread and the program's resources, and the app launched as the program
// launches it.

#include <string>

#include "app/RUXOAppDelegate.h"
#include "client/ClientInstall.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/NamedImages.h"
#include "platform/ui/Window.h"

namespace clientlaunch {

inline void UseProgramResources() {
    plat::RunLoop::Main().BindToCurrentThread();
    plat::Bundle::Main().SetResourcesDirectory(SHOWROOM_RESOURCES_DIR);
    gfx::SetResourceDirectories(
        {SHOWROOM_RESOURCES_DIR, std::string(SHOWROOM_RESOURCES_DIR) + "/images"});
}

// The launch and the work after it; `active` also tells the app it became
// active, as a window coming up does.
inline void Launch(RUXOAppDelegate& app, bool active) {
    auto& application = ui::Application::sharedApplication();
    application.setDelegate(&app);
    app.applicationDidFinishLaunchingWithOptions(&application, {});
    client::AfterLaunch(app);
    if (active) app.applicationDidBecomeActive(&application);
}

}  // namespace clientlaunch

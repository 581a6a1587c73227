#pragma once
// The composition root: plugs every real screen and service into the shell's
// seams. Called once before launch (and by tests); ReleaseClient drops the
// shared managers at exit.

class RUXOAppDelegate;

namespace client {

void InstallClient();
// After launch: loads the root screen's view, menu and selected tab. Its tabs
// get their appearance events from the tab manager, since our view toolkit
// does not forward them to child screens (ui::Device says so).
void AfterLaunch(RUXOAppDelegate& app);
void ReleaseClient();

}  // namespace client

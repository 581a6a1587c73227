#pragma once
// The composition root: plugs every real screen and service into the shell's
// seams. Called once before launch (and by tests); ReleaseClient drops the
// shared managers at exit.

#include <string>

class RUXOAppDelegate;

namespace client {

void InstallClient();
// After launch: loads the root screen's view, menu and selected tab. Its tabs
// get their appearance events from the tab manager, since our view toolkit
// does not forward them to child screens (ui::Device says so).
void AfterLaunch(RUXOAppDelegate& app);
void ReleaseClient();
// Hands a link from outside to the app delegate, as the system would, and
// prints what came of it ("link opened", "room N shown").
void OpenLink(RUXOAppDelegate& app, const std::string& link);

}  // namespace client

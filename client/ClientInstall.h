#pragma once
// The composition root: plugs every real screen and service into the shell's
// seams. Called once before launch (and by tests); ReleaseClient drops the
// shared managers at exit.

class RUXOAppDelegate;

namespace client {

void InstallClient();
// After launch: the root screen's tabs get their appearance events from the
// tab manager, since our view toolkit (unlike the tablet's system) does not
// send them to a screen whose view is merely added to the window.
void AfterLaunch(RUXOAppDelegate& app);
void ReleaseClient();

}  // namespace client

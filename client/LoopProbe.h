#pragma once
// What the room bench reads from inside a running client, written only when
// SHOWROOM_LOOP_STATS names a file: once a second the main loop's worst timer
// lateness (how long its longest turn kept a due timer waiting), the timers
// waiting and the allocator's heap figures (with how long reading them held
// the loop: that read walks the heaps, and the program never makes it
// otherwise); and while a file of that name plus ".watch" exists, the room's
// public chat page's newest line and whether it is in view, twenty times a
// second for 20 s.

class RUXOAppDelegate;

namespace client {

// Starts the probe when the variable is set; stops with the program.
void StartLoopProbe(RUXOAppDelegate& app);

}  // namespace client

#pragma once
// The default GLib main context as a source of a run loop: the loop waits on
// the context's descriptors (its own wake-up among them, so an idle added
// from another thread ends the wait) and honours the context's own timeouts.
// The web engine's callbacks arrive there.

#include "platform/foundation/RunLoop.h"

namespace ui {

// One for the process; it takes the context for the first thread that waits
// on it. A context some other thread holds is looked at every few
// milliseconds instead.
plat::RunLoopSource* DefaultGLibSource();

}  // namespace ui

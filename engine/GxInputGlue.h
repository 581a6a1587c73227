#pragma once
// Connects the director and the layers to the input services (keypad
// dispatcher, accelerometer) and adds this side's caches to the director's
// purge. Installed with the director's GL hooks.

namespace gx {

void gxInstallEngineInputHooks();

}  // namespace gx

#pragma once

namespace gx {

// Gives the director its GL frame work (clear, GL defaults, cache purges).
// Idempotent; the GL view calls it when it is made.
void gxInstallDirectorGLHooks();

}  // namespace gx

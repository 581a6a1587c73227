#pragma once
// Which output the sound library plays on, chosen once per process.

namespace plat::audio {

// At the start of main, before any thread reads the environment: a machine
// without a sound card or a sound server plays effects and the player's
// sound (and keeps their timing) on the null output, unless the environment
// already names the drivers. The sound library reads the driver list when it
// first starts; no later code writes it, since a write would race with
// threads reading the environment.
void ChooseOutputDriver();

}  // namespace plat::audio

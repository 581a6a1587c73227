// The player's function interface on an opaque handle.
#pragma once

#include <cstdint>

#include "player/PlayerTypes.h"

struct PlayerHandleRec;
using PlayerHandle = PlayerHandleRec*;

// Handle states.
enum : int32_t {
    PLAYER_STATE_CREATED = 1,
    PLAYER_STATE_OPENED = 2,
    PLAYER_STATE_PLAYING = 3,
    PLAYER_STATE_STOPPED = 4,
};

PlayerHandle PlayerCreate();
int32_t PlayerOpen(PlayerHandle handle, const PlayerOpenParam* param);
int32_t PlayerPlay(PlayerHandle handle);
int32_t PlayerStop(PlayerHandle handle);
int32_t PlayerDestroy(PlayerHandle handle);
// The handle's state (0 for null).
int32_t PlayerGetState(PlayerHandle handle);

class CPlayerEngine;
// The engine behind a handle, for tests and tools (null for null).
CPlayerEngine* PlayerGetEngine(PlayerHandle handle);

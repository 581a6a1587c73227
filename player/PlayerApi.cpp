/*
 * Wraps a CPlayerEngine in a plain handle record and keeps a state beside it. Only Play checks
 * that state: it needs a successful Open just before it, so a handle that has played or been
 * stopped must be opened again first. The record has no lock of its own.
 */
#include "player/PlayerApi.h"

#include <new>

#include "platform/media/PlatMem.h"
#include "player/CPlayerEngine.h"

struct PlayerHandleRec {
    int32_t state;
    CPlayerEngine* engine;
    PlayerOpenParam param;
};

PlayerHandle PlayerCreate() {
    auto* handle = static_cast<PlayerHandleRec*>(PlatMemAlloc(nullptr, sizeof(PlayerHandleRec)));
    if (!handle) return nullptr;
    PlatMemSet(handle, 0, sizeof(PlayerHandleRec));
    handle->engine = new (std::nothrow) CPlayerEngine;
    if (!handle->engine) {
        PlatMemFree(nullptr, handle);
        return nullptr;
    }
    handle->state = PLAYER_STATE_CREATED;
    return handle;
}

int32_t PlayerOpen(PlayerHandle handle, const PlayerOpenParam* param) {
    if (!handle || !param || !handle->engine) return PLAYER_ERR_ARG;
    // Relies on url being the last member. With 8-byte pointers the record takes 544 bytes, so 32
    // are copied: 28 of fields and the first four of the URL, which the string copy below then
    // settles.
    PlatMemCopy(&handle->param, param, sizeof(PlayerOpenParam) - PLAYER_URL_SIZE);
    // The URL is copied as a string, always terminated.
    int32_t i = 0;
    for (; i < PLAYER_URL_SIZE - 1 && param->url[i]; ++i) handle->param.url[i] = param->url[i];
    handle->param.url[i] = '\0';
    int32_t result = handle->engine->Open(&handle->param);
    if (result != 0) return result;
    handle->state = PLAYER_STATE_OPENED;
    return 0;
}

int32_t PlayerPlay(PlayerHandle handle) {
    if (!handle || !handle->engine || handle->state != PLAYER_STATE_OPENED) return PLAYER_ERR_ARG;
    int32_t result = handle->engine->Play();
    handle->state = PLAYER_STATE_PLAYING;
    return result;
}

int32_t PlayerStop(PlayerHandle handle) {
    if (!handle || !handle->engine) return PLAYER_ERR_ARG;
    handle->engine->Stop();
    handle->state = PLAYER_STATE_STOPPED;
    return 0;
}

int32_t PlayerDestroy(PlayerHandle handle) {
    if (!handle) return PLAYER_ERR_ARG;
    // The engine came from new and the record from PlatMemAlloc, so each is released its own way,
    // the engine first while its pointer is still readable.
    delete handle->engine;
    PlatMemFree(nullptr, handle);
    return 0;
}

int32_t PlayerGetState(PlayerHandle handle) {
    return handle ? handle->state : 0;
}

CPlayerEngine* PlayerGetEngine(PlayerHandle handle) {
    return handle ? handle->engine : nullptr;
}

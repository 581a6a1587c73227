// The H.264 decoder's picture descriptor, as the player reads it.
#pragma once

#include "codecs/h264/H264Dec.h"

// The decoder empties the descriptor when a call hands out no picture (one
// hidden after a join, say).
inline bool HoldsPicture(const H264FrameDesc* desc) {
    return desc && desc->width > 0 && desc->height > 0 && desc->planeY && desc->planeU &&
           desc->planeV;
}

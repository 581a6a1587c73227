// The H.264 decoder's picture descriptor, as the player reads it.
#pragma once

#include "codecs/h264/H264Dec.h"

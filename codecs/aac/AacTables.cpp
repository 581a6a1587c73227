#include "codecs/aac/AacTables.h"

#include "codecs/aac/AacTables.inc"

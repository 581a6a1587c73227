#include "codecs/aac/SbrTables.h"

#include "codecs/aac/SbrTables.inc"

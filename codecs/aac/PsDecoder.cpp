#include "codecs/aac/PsDecoder.h"

#include <cstring>

#include "platform/media/PlatMem.h"

struct PsDecoder {
    int dummy;
};

PsDecoder* PsOpen() {
    PsDecoder* ps = (PsDecoder*)PlatMemAlloc(nullptr, sizeof(PsDecoder));
    if (ps) memset(ps, 0, sizeof(*ps));
    return ps;
}

void PsReset(PsDecoder* ps) {
    if (ps) memset(ps, 0, sizeof(*ps));
}

void PsClose(PsDecoder* ps) {
    PlatMemFree(nullptr, ps);
}

int PsParse(PsDecoder*, AacBitReader*, int) {
    return -1;
}

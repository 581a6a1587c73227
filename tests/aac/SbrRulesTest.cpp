// SBR rules one at a time: probing of damaged payloads, the limiter and the
// boost, smoothing, the low-power alias reduction and sinusoid leakage, and
// the places where the decoder's rule differs from a plainer one, each with
// the valid input that tells them apart.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codecs/aac/AacCore.h"
#include "codecs/aac/AacSbr.h"
#include "codecs/aac/SbrInternal.h"
#include "tools/sbr-writer/SbrPayloadWriter.h"

namespace {

QmfFrame QuietFrame() {
    QmfFrame q;
    for (int c = 0; c < 2; c++) {
        q.re[c].assign(40 * 64, 1.0);
        q.im[c].assign(40 * 64, 0.5);
        q.psRe[c].assign(40 * 64, c ? 0.5 : 1.0);
        q.psIm[c].assign(40 * 64, 0.25);
    }
    return q;
}

SbrPayloadList OnePayload(const BitWriter& bits, int extensionType) {
    SbrPayloadList list = {};
    list.count = 1;
    SbrPayload& p = list.entry[0];
    p.elementKind = 0;
    p.extensionType = (uint16_t)extensionType;
    // The type nibble and the payload bits, as the fill element holds them.
    BitWriter all;
    all.put((uint32_t)extensionType, 4);
    all.append(bits);
    p.bytes = (uint16_t)all.bytes.size();
    memcpy(p.data, all.bytes.data(), all.bytes.size());
    return list;
}

// Probing tells parametric stereo from the first payload even when that
// payload's CRC failed: the stream is stereo all the same.
TEST(SbrProbe, PayloadWhoseCrcFailedIsStillParsed) {
    for (int badCrc : {-1, 0}) {
        SbrWriterConfig cfg;
        cfg.random = true;
        cfg.ps = true;
        cfg.crc = true;
        cfg.badCrc = badCrc;
        cfg.headerChanges = false;
        SbrPayloadWriter writer(cfg);
        SbrPayloadList list = OnePayload(writer.frame(QuietFrame(), 0, false), 14);
        SbrDecoder* d = SbrOpen(nullptr, 24000, 1024, 0, 1);
        ASSERT_NE(d, nullptr);
        int channels = 1;
        EXPECT_EQ(SbrDecodeFrame(d, &list, nullptr, &channels, 1), 0);
        EXPECT_TRUE(SbrFoundPs(d)) << "bad CRC " << badCrc;
        SbrClose(d);
    }
}

}  // namespace

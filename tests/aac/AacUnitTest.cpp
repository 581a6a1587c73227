// Unit tables for the decoder's building blocks: bit reader, codebooks,
// dequantiser, windows, inverse transform, output stage, fixed-point helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "codecs/aac/AacBitReader.h"
#include "codecs/aac/AacCore.h"
#include "codecs/aac/AacFixed.h"
#include "codecs/aac/AacTables.h"

namespace {

// Checks the AAC decoder's low-level routines one by one, calling them directly on small hand-made
// inputs and comparing the results with values worked out inside the tests. The codebook tests
// turn a code table into codeword text with Bits, pack that text into bytes with Pack, run the
// real decoder on it and compare both the values and the bit position reached. The numeric tests
// recompute the same formula in double precision or wide integers and allow a small rounding
// error. The filter bank and down-mix tests need a core from AacCoreCreate with its buffers
// allocated before samples are touched, and release it at the end. The tests share no state with
// one another.
struct AacSpecCodebook {
    int maxLen;
    // counts[len - 1] is the number of codewords that are len bits long.
    uint8_t counts[20];
    // Index in kSpecEntries of the book's first entry; the others follow in codeword order,
    // shortest first.
    int offset;
};
#include "codecs/aac/AacHuffTables.inc"

TEST(AacBitReader, ReadsWithinAndZerosPastTheEnd) {
    const uint8_t b[5] = {0xA5, 0x0F, 0xF0, 0x12, 0x34};
    AacBitReader br;
    // A null buffer and an empty one are both refused with -1.
    EXPECT_EQ(AacBitReaderInit(&br, nullptr, 5), -1);
    EXPECT_EQ(AacBitReaderInit(&br, b, 0), -1);
    ASSERT_EQ(AacBitReaderInit(&br, b, 5), 0);
    EXPECT_EQ(AacReadBits(&br, 0), 0u);
    EXPECT_EQ(AacReadBits(&br, 3), 5u);
    // Crosses a byte boundary: the low five bits of 0xA5 (00101) followed by 0x0F give 0x050F.
    EXPECT_EQ(AacReadBits(&br, 13), 0x050Fu);
    // Peeking near the end fills the missing low bits with zeros: three bytes remain, so the last
    // eight bits are 0. The position does not move, as the next read returns the same three bytes.
    EXPECT_EQ(AacPeek32(&br), 0xF0123400u);
    EXPECT_EQ(AacReadBits(&br, 24), 0xF01234u);
    // Reading exactly to the last bit is not an overrun; the flag rises with the first read beyond
    // it.
    EXPECT_EQ(br.overrun, 0);
    EXPECT_EQ(AacBitsLeft(&br), 0);
    EXPECT_EQ(AacReadBits(&br, 8), 0u);
    EXPECT_EQ(br.overrun, 1);
    // The position stays at the end of the five bytes (40 bits) and does not count the eight bits
    // asked for past it.
    EXPECT_EQ(AacBitPosition(&br), 40u);

    ASSERT_EQ(AacBitReaderInit(&br, b, 5), 0);
    AacSkipBits(&br, 1);
    // From bit 1, alignment moves up to bit 8, so the 32-bit read that follows returns the last
    // four bytes whole.
    AacByteAlign(&br);
    EXPECT_EQ(AacBitPosition(&br), 8u);
    EXPECT_EQ(AacReadBits(&br, 32), 0x0FF01234u);
}

// Writes the low len bits of code as text, highest bit first, which is the order the reader takes
// them in.
std::string Bits(uint32_t code, int len) {
    std::string s;
    for (int i = len - 1; i >= 0; i--) s += (char)('0' + ((code >> i) & 1));
    return s;
}

std::vector<uint8_t> Pack(const std::string& bits) {
    // Rounds up to whole bytes and adds eight zero bytes, so that a decoder looking ahead past a
    // codeword still finds data. The tests compare the bit position with the text length because
    // this padding would hide a wrong length.
    std::vector<uint8_t> out((bits.size() + 7) / 8 + 8, 0);
    for (size_t i = 0; i < bits.size(); i++)
        if (bits[i] == '1') out[i / 8] |= (uint8_t)(0x80 >> (i % 8));
    return out;
}

// The scale-factor tree holds a complete prefix code of 121 codewords, code
// "0" for index 60, lengths up to 19; each codeword decodes to its index.
TEST(AacCodebooks, ScaleFactorTree) {
    std::map<int, std::string> codes;
    // Depth-first walk of the tree, with an explicit stack of table index and the bits that led
    // there.
    std::vector<std::pair<int, std::string>> stack = {{0, ""}};
    while (!stack.empty()) {
        auto [idx, path] = stack.back();
        stack.pop_back();
        // The root is not taken from the table: 513 is 2 * 256 + 1, so bit 0 leads to entry 1 and
        // bit 1 to entry 2.
        unsigned node = idx == 0 ? 513 : kSfTree[idx];
        // A value up to 255 is a leaf holding the decoded index. Larger values are inner nodes,
        // with the distance to the 0 child in the low byte and to the 1 child in the bits above,
        // both counted from the node's own index.
        if (idx != 0 && node <= 255) {
            EXPECT_EQ(codes.count((int)node), 0u);
            codes[(int)node] = path;
            continue;
        }
        stack.push_back({idx + (int)(node & 0xFF), path + "0"});
        stack.push_back({idx + (int)(node >> 8), path + "1"});
    }
    ASSERT_EQ(codes.size(), 121u);
    EXPECT_EQ(codes[60], "0");
    double kraft = 0;
    size_t longest = 0;
    for (auto& [index, code] : codes) {
        // A codeword of n bits takes 2^-n of the code space. In a prefix code the sum is 1 exactly
        // when no bit pattern is left unassigned, and these powers of two add up in a double
        // without rounding.
        kraft += std::ldexp(1.0, -(int)code.size());
        longest = std::max(longest, code.size());
        // The extra 1 puts a bit unlike the zero padding right after the codeword; the position
        // check shows that it is left unread.
        auto bytes = Pack(code + "1");
        AacBitReader br;
        AacBitReaderInit(&br, bytes.data(), bytes.size());
        EXPECT_EQ(AacDecodeSfCodeword(&br), index);
        EXPECT_EQ(AacBitPosition(&br), code.size());
    }
    EXPECT_DOUBLE_EQ(kraft, 1.0);
    EXPECT_EQ(longest, 19u);
}

// Every entry of the eleven spectrum books, written as its canonical codeword
// with negative signs, decodes back to its values through the band decoder.
TEST(AacCodebooks, SpectrumBooksRoundTrip) {
    // The sizes are the numbers of value tuples: 3^4 = 81 for the four-value books 1 to 4, then
    // 9^2, 8^2, 13^2 and 17^2 for the pair books.
    const int sizes[11] = {81, 81, 81, 81, 81, 81, 64, 64, 169, 169, 289};
    const int maxLens[11] = {11, 9, 16, 12, 13, 11, 12, 10, 15, 12, 12};
    AacIcsInfo ics = {};
    ics.maxSfb = 1;
    ics.numSwb = 49;
    ics.swbOffset = kSwbLongByRate[4];  // band 0 is 4 wide
    for (int book = 1; book <= 11; book++) {
        const AacSpecCodebook& cb = kSpecBooks[book - 1];
        ics.cb[0][0] = (uint8_t)book;
        EXPECT_EQ(cb.maxLen, maxLens[book - 1]);
        int total = 0;
        double kraft = 0;
        // Canonical codes are rebuilt from the counts alone: the code grows by one per entry of
        // the same length and is doubled when the length grows. If the one code of length 1 is 0,
        // the next length starts at binary 10.
        uint32_t code = 0;
        int e = cb.offset;
        std::map<std::vector<int>, int> seen;
        for (int len = 1; len <= cb.maxLen; len++) {
            for (int k = 0; k < cb.counts[len - 1]; k++, e++, code++) {
                total++;
                kraft += std::ldexp(1.0, -len);
                uint16_t v = kSpecEntries[e];
                std::vector<int> vals;
                int ns;
                // Entries pack their values by book. Books 1 to 4 hold four signed 3-bit fields,
                // so 7 reads as -1, with the sign-bit count from bit 12. Books 5 to 10 hold two
                // signed 5-bit fields with the count at bit 10. Book 11 needs unsigned 6-bit
                // fields, because its value 16 would read as -16 in five signed bits.
                if (book <= 4) {
                    for (int s = 9; s >= 0; s -= 3)
                        vals.push_back(((v >> s) & 7) >= 4 ? (int)((v >> s) & 7) - 8
                                                           : (int)((v >> s) & 7));
                    ns = (v >> 12) & 7;
                } else if (book <= 10) {
                    for (int s = 5; s >= 0; s -= 5)
                        vals.push_back(((v >> s) & 31) >= 16 ? (int)((v >> s) & 31) - 32
                                                             : (int)((v >> s) & 31));
                    ns = (v >> 10) & 3;
                } else {
                    vals = {(v >> 6) & 63, v & 63};
                    ns = (v >> 12) & 3;
                }
                seen[vals]++;
                int nonzero = 0;
                for (int x : vals) nonzero += x != 0;
                // These books store magnitudes, and the stream carries one sign bit for each
                // nonzero value. The others hold the sign in the entry itself, so their count must
                // be 0.
                bool unsignedBook = book == 3 || book == 4 || book >= 7;
                EXPECT_EQ(ns, unsignedBook ? nonzero : 0);
                std::string one = Bits(code, len) + std::string((size_t)ns, '1');
                // Escapes come after the sign bits of both values, in value order, so the entry
                // (16, 16) gets two of them.
                for (int x : vals)
                    if (x == 16 && book == 11)
                        one +=
                            "0"
                            "0101";  // escape: N = 4, value 16 + 5
                // The band is four lines wide: one codeword of four values fills it, while a pair
                // book needs two.
                std::string bits = book <= 4 ? one : one + one;
                auto bytes = Pack(bits);
                AacBitReader br;
                AacBitReaderInit(&br, bytes.data(), bytes.size());
                int16_t out[1024];
                ASSERT_EQ(AacDecodeSpectrumLong(&ics, &br, out), 0);
                EXPECT_EQ(AacBitPosition(&br), bits.size())
                    << "book " << book << " entry " << total;
                for (size_t i = 0; i < 4; i++) {
                    int x = vals[i % vals.size()];
                    int want = x == 16 && book == 11 ? 21 : x;
                    // The sign bits written above were all 1, so magnitudes come back negated; an
                    // escaped 16 is expected as -21.
                    if (unsignedBook) want = -want;
                    EXPECT_EQ(out[i], want) << "book " << book << " entry " << total;
                }
            }
            code <<= 1;
        }
        EXPECT_EQ(total, sizes[book - 1]);
        EXPECT_DOUBLE_EQ(kraft, 1.0);
        EXPECT_EQ(seen.size(), (size_t)total);  // each value tuple once
    }
}

// Escape sequences carry at most 8 leading ones (values up to 8191).
TEST(AacCodebooks, EscapePrefixIsBounded) {
    const AacSpecCodebook& cb = kSpecBooks[10];
    // Find the codeword of (16, 0).
    uint32_t code = 0;
    int e = cb.offset, len = 0;
    std::string cw;
    // The same canonical walk as in the round trip, stopped after the length at which the entry
    // turns up. The entry sought has a sign count of 1, first value 16 and second value 0.
    for (int l = 1; l <= cb.maxLen && cw.empty(); l++, code <<= 1)
        for (int k = 0; k < cb.counts[l - 1]; k++, e++, code++)
            if (kSpecEntries[e] == ((1 << 12) | (16 << 6)) && cw.empty()) cw = Bits(code, len = l);
    ASSERT_FALSE(cw.empty());
    AacIcsInfo ics = {};
    ics.maxSfb = 1;
    ics.numSwb = 49;
    ics.swbOffset = kSwbLongByRate[4];
    ics.cb[0][0] = 11;
    // Eight ones announce 12 further bits, so all ones give 2^12 + 4095 = 8191. Nine would
    // announce 13 bits and reach 16383, which the decoder must reject.
    for (int ones : {8, 9}) {
        std::string esc =
            std::string((size_t)ones, '1') + "0" + std::string((size_t)(4 + ones), '1');
        // The 0 after each codeword is the sign bit of the 16, making it positive; the zero value
        // has no sign bit. Two pairs fill the four-line band.
        std::string bits = cw + "0" + esc + cw + "0" + esc;
        auto bytes = Pack(bits);
        AacBitReader br;
        AacBitReaderInit(&br, bytes.data(), bytes.size());
        int16_t out[1024];
        int r = AacDecodeSpectrumLong(&ics, &br, out);
        if (ones == 8) {
            ASSERT_EQ(r, 0);
            EXPECT_EQ(out[0], 8191);
        } else {
            EXPECT_NE(r, 0);
        }
    }
}

TEST(AacDequantiser, MatchesTheFormula) {
    // Results carry five fraction bits: the value 1 at scale factor 100 is 1.0, stored as 32.
    EXPECT_EQ(AacDequantValue(1, 100), 32);
    EXPECT_EQ(AacDequantValue(-1, 100), -32);
    EXPECT_EQ(AacDequantValue(0, 200), 0);
    for (int sf = 0; sf <= 255; sf += 3) {
        for (int q :
             {1, 2, 3, 4, 7, 15, 16, 63, 64, 100, 1000, 1023, 1024, 1025, 2047, 4096, 8191}) {
            // Four scale-factor steps double the result. For q = 64 and sf = 108 this is 32 * 256
            // * 4 = 32768.
            double exact = 32.0 * std::pow((double)q, 4.0 / 3.0) * std::pow(2.0, (sf - 100) / 4.0);
            double got = AacDequantValue(q, sf);
            // Results too large for 32 bits must stop at the largest positive value instead of
            // wrapping.
            if (exact >= 2147483647.0) {
                EXPECT_EQ(got, 2147483647.0) << q << " " << sf;
                continue;
            }
            // Allows one unit for rounding plus a relative error, which dominates for large
            // results.
            EXPECT_NEAR(got, exact, 1.0 + exact * 2e-6) << q << " " << sf;
            EXPECT_EQ(AacDequantValue(-q, sf), -AacDequantValue(q, sf));
        }
    }
    // Pulses can lift an escape value past 8191: it is read as 8191.
    for (int q : {8192, 8206, 32767, -32768})
        EXPECT_EQ(AacDequantValue(q, 90), (q < 0 ? -1 : 1) * AacDequantValue(8191, 90)) << q;
}

// Dynamic range control: one band of 24 steps (a halving) reaches every
// channel but those the exclude mask names, and nothing before the first
// record.
TEST(AacDrc, ExcludedChannelsKeepTheirSpectrum) {
    AacDrcInfo drc = {};
    drc.numBands = 1;
    drc.bandTop[0] = 255;
    // Sign 1 stands for a cut and 0 for a boost.
    drc.dynRngSgn[0] = 1;
    drc.dynRngCtl[0] = 24;
    drc.progRefLevel = 80;
    // 16384 is a full share of the coded cut, so 4096 falls to 2048.
    drc.cutFactor = 16384;
    struct Case {
        bool present, maskPresent;
        int ch;
        int32_t want;
    } cases[] = {
        {false, false, 0, 4096}, {true, false, 0, 2048}, {true, false, 1, 2048},
        {true, true, 0, 2048},   {true, true, 1, 4096},  {true, true, 2, 2048},
    };
    for (const Case& c : cases) {
        drc.present = c.present;
        drc.excludedChnsPresent = c.maskPresent;
        // The mask entry is set in every case but counts only when excludedChnsPresent is set, so
        // channel 1 is still halved in the case without a mask.
        drc.exclude[1] = 1;
        std::vector<int32_t> spec(1024, 4096);
        AacApplyDrc(&drc, c.ch, spec.data());
        EXPECT_EQ(spec[0], c.want) << c.present << c.maskPresent << " ch " << c.ch;
        EXPECT_EQ(spec[1023], c.want) << c.present << c.maskPresent << " ch " << c.ch;
    }
}

// The gain is the coded cut or boost times the share asked for (none by
// default); the program reference level, given or not, changes nothing.
TEST(AacDrc, GainIsTheCodedCutOrBoostTimesItsShare) {
    // For example, 48 steps of cut are two halvings; a cut share of 8192 out of 16384 leaves one,
    // so 4096 becomes 2048. The cut share acts on cuts and the boost share on boosts, so the last
    // case doubles once despite its full cut share.
    struct Case {
        int sign, ctl, ref, cut, boost;
        int32_t want;
    } cases[] = {
        {1, 24, 80, 0, 0, 4096},         {0, 0, 0, 16384, 16384, 4096},
        {0, 0, 103, 16384, 16384, 4096}, {0, 24, 0, 16384, 16384, 8192},
        {1, 48, 0, 8192, 16384, 2048},   {1, 48, 20, 16384, 0, 1024},
        {0, 48, 127, 16384, 8192, 8192},
    };
    for (const Case& c : cases) {
        AacDrcInfo drc = {};
        drc.present = 1;
        drc.numBands = 1;
        drc.bandTop[0] = 255;
        drc.dynRngSgn[0] = (uint8_t)c.sign;
        drc.dynRngCtl[0] = (uint8_t)c.ctl;
        drc.progRefLevel = (uint8_t)c.ref;
        drc.cutFactor = (uint16_t)c.cut;
        drc.boostFactor = (uint16_t)c.boost;
        std::vector<int32_t> spec(1024, 4096);
        AacApplyDrc(&drc, 0, spec.data());
        EXPECT_EQ(spec[0], c.want) << c.sign << " " << c.ctl << " ref " << c.ref;
        EXPECT_EQ(spec[1023], c.want) << c.sign << " " << c.ctl << " ref " << c.ref;
    }
}

// Sine and KBD windows: the closed forms, and power complementarity.
TEST(AacWindows, TablesFollowTheirRules) {
    struct {
        const int32_t* sine;
        const int32_t* kbd;
        int m;
    } sets[] = {{kSineWinLong, kKbdWinLong, 1024}, {kSineWinShort, kKbdWinShort, 128}};
    for (auto& s : sets) {
        for (int n = 0; n < s.m; n++) {
            double sn = std::sin(M_PI * (n + 0.5) / (2 * s.m));
            // Table values are fractions scaled by 2^31, so 1e-9 is about two units in the last
            // place.
            EXPECT_NEAR(s.sine[n] / 2147483648.0, sn, 1e-9);
            double a = s.kbd[n] / 2147483648.0, b = s.kbd[s.m - 1 - n] / 2147483648.0;
            // The squares of mirrored window values must add up to 1, or the overlap of two
            // consecutive blocks would not restore the signal's level. The KBD table is tested by
            // this and by its steady rise, not by a formula.
            EXPECT_NEAR(a * a + b * b, 1.0, 1e-8);
            if (n > 0) {
                EXPECT_GT(s.kbd[n], s.kbd[n - 1]);
            }
        }
    }
}

// The fixed-point DCT-IV against double precision, for loud and quiet input.
TEST(AacImdct, MatchesDoublePrecision) {
    std::mt19937 rng(3);
    for (int longBlock : {1, 0}) {
        int m = longBlock ? 1024 : 128;
        for (int amp : {1 << 28, 1 << 12}) {
            std::vector<int32_t> spec((size_t)m), work((size_t)m), out((size_t)m);
            std::uniform_int_distribution<int32_t> dist(-amp, amp);
            // The OR of the magnitudes has the same top bit as the largest of them, which is what
            // the guard-bit count depends on.
            uint32_t orMag = 0;
            for (auto& v : spec) {
                v = dist(rng);
                orMag |= (uint32_t)std::abs(v);
            }
            // The transform gets its own copy, because the reference sum below needs the original
            // spectrum.
            work = spec;
            AacImdct(longBlock, work.data(), out.data(), AacGuardBits(orMag));
            double maxErr = 0, peak = 0;
            for (int n = 0; n < m; n++) {
                double u = 0;
                for (int k = 0; k < m; k++)
                    u += spec[(size_t)k] * std::cos(M_PI / m * (n + 0.5) * (k + 0.5));
                // The expected output is the plain cosine sum scaled by 1 / (2m): 1/2048 for long
                // blocks and 1/256 for short ones.
                u /= 2 * m;
                maxErr = std::max(maxErr, std::fabs(u - out[(size_t)n]));
                peak = std::max(peak, std::fabs(u));
            }
            // A fixed allowance of four units covers rounding in quiet input, and the relative
            // part covers loud input.
            EXPECT_LT(maxErr, 4.0 + peak * 1e-7) << "long " << longBlock << " amp " << amp;
        }
    }
}

// A spectrum of zeros after a frame of signal leaves only the overlap tail.
TEST(AacFilterBank, SilenceAfterSignalIsTheOverlapTail) {
    AACDecCore* core = AacCoreCreate();
    ASSERT_NE(core, nullptr);
    ASSERT_EQ(AacCoreAllocBuffers(core, 6), 0);
    AacIcsInfo ics = {};
    ics.windowSequence = AAC_ONLY_LONG;
    std::vector<int32_t> spec(1024, 0);
    // A single loud line is enough to put signal into both the first output and the saved overlap.
    spec[10] = 1 << 24;
    int16_t out[1024];
    ASSERT_EQ(AacFilterBank(core, &ics, spec.data(), out, 0), 0);
    std::fill(spec.begin(), spec.end(), 0);
    // The first silent frame still plays out the half saved from the signal frame. The second must
    // be exactly zero, as nothing is left to overlap.
    int16_t tail[1024], zeros[1024];
    ASSERT_EQ(AacFilterBank(core, &ics, spec.data(), tail, 0), 0);
    ASSERT_EQ(AacFilterBank(core, &ics, spec.data(), zeros, 0), 0);
    int nonzero = 0;
    for (int i = 0; i < 1024; i++) {
        nonzero += tail[i] != 0;
        EXPECT_EQ(zeros[i], 0);
    }
    EXPECT_GT(nonzero, 500);
    // Missing channel info is refused with -1.
    EXPECT_EQ(AacFilterBank(core, nullptr, spec.data(), out, 0), -1);
    AacCoreRelease(core);
}

// Three to six channels (centre, left, right, then one rear or a rear
// pair, the LFE left out) are down-mixed to left and right: no channel is
// lost and none is played on the wrong side.
TEST(AacOutputStage, SurroundLayoutsDownmix) {
    const int16_t in[6] = {1000, 2000, -2000, 3000, -3000, 12345};  // C L R Ls Rs LFE
    auto q31 = [](double x) { return std::lround(x); };
    for (int n = 3; n <= 6; n++) {
        AACDecCore* core = AacCoreCreate();
        ASSERT_EQ(AacCoreAllocBuffers(core, 6), 0);
        core->channels = (uint8_t)n;
        for (int c = 0; c < n; c++) {
            core->channelMap[c] = (uint8_t)c;
            for (int i = 0; i < 16; i++) AacChannelSamples(core, c)[i] = in[c];
        }
        int16_t *a, *b;
        AacSelectOutputChannels(core, &a, &b, 16);
        // The weights of front, centre and rear add up to (1 + 2h) * w = 1, so full-scale input
        // cannot overflow. With five channels, left is (2000 + 707.1 + 2121.3) * 0.4142 = 2000.
        double h = std::sqrt(0.5), w = 1 / (1 + std::sqrt(2.0));
        // A lone rear channel goes to both sides. The LFE does not enter the expected sums, so its
        // 12345 would show up as an error if it were mixed in.
        double ls = n >= 4 ? in[3] * h : 0, rs = n >= 5 ? in[4] * h : ls;
        EXPECT_NEAR(a[0], q31((in[1] + in[0] * h + ls) * w), 1) << n;
        EXPECT_NEAR(b[15], q31((in[2] + in[0] * h + rs) * w), 1) << n;
        AacCoreRelease(core);
    }
}

// Mono asked as two channels at a lower rate is written to both, as at the
// stream's own rate: two bytes a channel, the same sample in each.
TEST(AacOutputStage, MonoResampledToBothChannels) {
    int16_t m[8] = {0, 100, 200, 300, 400, 500, 600, 700};
    // The 256 makes the writer advance two input frames per output frame; the next test uses 128
    // for one. The 1 and 2 after it are the input and output channel counts.
    AACDecOutputState st = {0, 0, 256, 1, 2, 0};
    uint8_t buf[64];
    uint8_t* cur = buf;
    // The result counts input frames consumed, here all eight, while the cursor moves by the bytes
    // written.
    EXPECT_EQ(AacWriteOutput(m, nullptr, &cur, &st, 8, 64), 8);
    ASSERT_EQ(cur - buf, 16);  // input frames 0, 2, 4 and 6
    for (int k = 0; k < 4; k++) {
        // Samples are written low byte first; the cast to 16 bits brings back the sign.
        EXPECT_EQ((int16_t)(buf[4 * k] | buf[4 * k + 1] << 8), 200 * k);
        EXPECT_EQ((int16_t)(buf[4 * k + 2] | buf[4 * k + 3] << 8), 200 * k);
    }
}

TEST(AacOutputStage, DownmixConversionAndAlignment) {
    AACDecCore* core = AacCoreCreate();
    ASSERT_EQ(AacCoreAllocBuffers(core, 6), 0);
    core->channels = 6;
    for (int c = 0; c < 6; c++) {
        core->channelMap[c] = (uint8_t)c;
        // All inputs at full scale are the worst case for the down-mix: the result must stay at
        // 32767 and not wrap.
        for (int i = 0; i < 1024; i++) AacChannelSamples(core, c)[i] = 32767;
    }
    int16_t *a, *b;
    AacSelectOutputChannels(core, &a, &b, 1024);
    EXPECT_EQ(a[0], 32767);
    EXPECT_EQ(b[1023], 32767);

    int16_t l[4] = {-3, 100, 7, -7}, r[4] = {0, 101, 8, -8};
    // Two channels in and one out: the pair is averaged, so 100 and 101 give 100.
    AACDecOutputState st = {0, 0, 128, 2, 1, 0};
    uint8_t buf[16];
    uint8_t* cur = buf;
    EXPECT_EQ(AacWriteOutput(l, r, &cur, &st, 4, 16), 4);
    EXPECT_EQ((int16_t)(buf[0] | buf[1] << 8), -1);  // (-3 + 0) / 2 truncated
    EXPECT_EQ((int16_t)(buf[2] | buf[3] << 8), 100);

    // An odd output address gets the same bytes as an even one.
    uint8_t even[20], odd[21];
    // This state serves both writes below without a reset, so equal bytes also require the first
    // write to leave nothing behind that alters the second.
    st = {0, 0, 128, 2, 2, 0};
    cur = even;
    EXPECT_EQ(AacWriteOutput(l, r, &cur, &st, 4, 16), 4);
    cur = odd + 1;
    EXPECT_EQ(AacWriteOutput(l, r, &cur, &st, 4, 16), 4);
    EXPECT_EQ(memcmp(even, odd + 1, 16), 0);
    AacCoreRelease(core);
}

TEST(AacFixed, NamedOperations) {
    // The upper 32 bits of the 64-bit product: 2^30 * 2^30 = 2^60, and 2^60 / 2^32 = 2^28.
    EXPECT_EQ(AacMulHi(1 << 30, 1 << 30), 1 << 28);
    EXPECT_EQ(AacSat16(40000), 32767);
    EXPECT_EQ(AacSat16(-40000), -32768);
    EXPECT_EQ(AacShiftSat(1 << 30, 2), INT32_MAX);
    EXPECT_EQ(AacShiftSat(-(1 << 30), 3), INT32_MIN);
    // A negative count shifts right and keeps the sign. Counts beyond the word width, such as -40,
    // still give -1 for a negative value, where a plain C++ shift would be undefined.
    EXPECT_EQ(AacShiftSat(-8, -2), -2);
    EXPECT_EQ(AacShiftSat(-8, -40), -1);
    // The branch-free sum against the clamped exact one, every sign pairing
    // at and near the extremes.
    const int32_t edge[] = {INT32_MIN, INT32_MIN + 1, -(1 << 30),    -1,       0,
                            1,         1 << 30,       INT32_MAX - 1, INT32_MAX};
    for (int32_t a : edge)
        for (int32_t b : edge)
            EXPECT_EQ(AacAddSat(a, b), AacSat32((int64_t)a + b)) << a << " " << b;
    // Quotients against the exact 128-bit division: exact fractions (the
    // double lands on an integer), values one below them, wide operands.
    const int64_t ratios[][2] = {{0, 1},
                                 {1, 2},
                                 {1, 3},
                                 {2, 3},
                                 {(1LL << 40) - 1, 1LL << 40},
                                 {(1LL << 60) / 3, (1LL << 60) / 3 + 1},
                                 {3LL << 58, 1LL << 60},
                                 {(3LL << 58) - 1, 1LL << 60},
                                 {123456789012345LL, 987654321098765LL},
                                 {INT64_MAX - 1, INT64_MAX}};
    // Each numerator is below its denominator, so the quotient stays under 2^30. For (2^40 - 1) /
    // 2^40 the exact result lies just below 2^30 and must be cut to 1073741823, not rounded up.
    // The shifted numerator can need more than 64 bits, hence the 128-bit reference.
    for (auto& r : ratios)
        EXPECT_EQ(AacRatioQ30(r[0], r[1]), (int32_t)(((__int128)r[0] << 30) / r[1]))
            << r[0] << " / " << r[1];
    // Counts the unused bits between the sign bit and the highest set bit; zero leaves all 31
    // free.
    EXPECT_EQ(AacGuardBits(0), 31);
    EXPECT_EQ(AacGuardBits(1), 30);
    EXPECT_EQ(AacGuardBits(0x40000000u), 0);
    // 3 * 2^14 / 2^15 is 1.5, and the half rounds up to 2.
    EXPECT_EQ(AacMulShiftRound(3, 1 << 14, 15), 2);
}

}  // namespace

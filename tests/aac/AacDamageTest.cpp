// A damaged frame costs that frame alone: bits flipped in the payloads of a
// few ADTS frames leave the decode as long as the clean one and every second
// without damage at the clean level; aac-decode writes the whole timeline,
// counts the frames and exits 3. Hostile framing (cut headers, lengths of 0
// or shorter than a header, junk between frames, a cut last frame) ends,
// and decoding finds the next frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/aac/AacTestSupport.h"
#include "tests/aac/AacToolRunner.h"

using namespace aactest;

namespace {

std::vector<uint8_t> Repeated(const std::vector<uint8_t>& one, int times) {
    std::vector<uint8_t> out;
    for (int i = 0; i < times; i++) out.insert(out.end(), one.begin(), one.end());
    return out;
}

// Flips 16 bits at random places in the payload of each given frame; the
// headers stay, so every frame keeps its place.
std::vector<uint8_t> FlipBits(std::vector<uint8_t> d, const std::vector<size_t>& frames,
                              uint32_t seed) {
    auto pos = AdtsFrameOffsets(d);
    std::mt19937 rng(seed);
    for (size_t f : frames) {
        size_t at = pos[f], end = pos[f + 1];
        size_t header = (d[at + 1] & 1) ? 7 : 9;
        for (int k = 0; k < 16; k++) {
            size_t p = at + header + rng() % (end - at - header);
            d[p] ^= (uint8_t)(1u << (rng() % 8));
        }
    }
    return d;
}

struct Counted {
    std::vector<int16_t> pcm;  // stereo at the stream's rate
    int damaged = -1;
    int rate = 0;
};

// Decodes as aac-decode does: past junk and damage to the end.
Counted DecodeCounting(const std::vector<uint8_t>& data, int probe = 0) {
    Counted c;
    AACDecConfig cfg = {};
    PlatStream* s = PlatStreamOpenMem(data.data(), (int32_t)data.size());
    int r = AACDecGetConfig(1, s, &cfg, 1, probe);
    PlatStreamClose(s);
    if (r != 0) return c;
    AACDecOutputFormat fmt = {2, (uint32_t)cfg.sampleRate};
    AACDecHandle* h = AACDecOpen(&cfg, &fmt);
    if (!h) {
        AACDecFreeConfig(&cfg);
        return c;
    }
    std::vector<uint8_t> out(1 << 16);
    size_t pos = (size_t)cfg.firstFrameOffset;
    int frames = 0;
    for (int guard = 0; guard < 100000; guard++) {
        AACDecBuffer in = {const_cast<uint8_t*>(data.data()) + pos, (int32_t)(data.size() - pos),
                           0};
        AACDecBuffer o = {out.data(), (int32_t)out.size(), 0};
        int st = AACDecDecode(h, &in, &o, &frames);
        auto got = AsSamples(std::vector<uint8_t>(out.begin(), out.begin() + o.used));
        c.pcm.insert(c.pcm.end(), got.begin(), got.end());
        pos += (size_t)in.used;
        if (st == AACDEC_OUTPUT_FULL || (in.used == 0 && o.used > 0)) continue;
        if (in.used == 0 || pos >= data.size()) break;
    }
    c.damaged = AACDecDamagedFrames(h);
    c.rate = cfg.sampleRate;
    AACDecClose(h);
    AACDecFreeConfig(&cfg);
    return c;
}

// Level in dB of stereo PCM over sample frames [from, to).
double LevelDb(const std::vector<int16_t>& pcm, size_t from, size_t to) {
    double e = 0;
    for (size_t i = 2 * from; i < 2 * to && i < pcm.size(); i++) e += (double)pcm[i] * pcm[i];
    return 10 * std::log10(e / (double)(2 * (to - from)) + 1e-9);
}

struct DamageCase {
    const char* name;
    size_t frameLength;  // output sample frames per frame
};

const DamageCase kDamageCases[] = {
    {"lc44_stereo", 1024},  // AAC-LC
    {"he_stereo22", 2048},  // HE-AAC: SBR doubles the rate
    {"he2_ps24", 2048},     // HE-AAC v2: mono core, parametric stereo
};

class AacDamagedStream : public ::testing::TestWithParam<DamageCase> {};

TEST_P(AacDamagedStream, CostsOneFrameEachAndKeepsTheTimeline) {
    const DamageCase& c = GetParam();
    auto one = ReadFixture(std::string(c.name) + ".aac");
    ASSERT_FALSE(one.empty());
    // Six copies of a second or so. Three frames from the middle third of
    // the second copy and three from the fourth's are damaged, so the first,
    // third and sixth seconds are clean, two of them after damage.
    size_t perCopy = AdtsFrameOffsets(one).size() - 1;
    auto clean = Repeated(one, 6);
    std::mt19937 pick(2024);
    std::vector<size_t> hit;
    for (size_t copy : {1u, 3u}) {
        size_t want = hit.size() + 3;
        while (hit.size() < want) {
            size_t f = copy * perCopy + perCopy / 3 + pick() % (perCopy / 3);
            if (std::find(hit.begin(), hit.end(), f) == hit.end()) hit.push_back(f);
        }
    }
    auto damaged = FlipBits(clean, hit, 99);

    Counted a = DecodeCounting(clean), b = DecodeCounting(damaged);
    ASSERT_EQ(a.damaged, 0);
    ASSERT_GT(a.rate, 0);
    EXPECT_EQ(b.damaged, (int)hit.size());
    ASSERT_EQ(b.pcm.size(), a.pcm.size());
    // A damaged frame reaches from the frame before it (the overlap) to
    // three after it (SBR's delay and its return to full data).
    size_t rate = (size_t)a.rate;
    int checked = 0;
    for (size_t s = 0; (s + 1) * rate * 2 <= a.pcm.size(); s++) {
        size_t from = s * rate, to = from + rate;
        bool touched = false;
        for (size_t f : hit) {
            if ((f - 1) * c.frameLength < to && (f + 4) * c.frameLength > from) touched = true;
        }
        if (touched) continue;
        checked++;
        EXPECT_NEAR(LevelDb(b.pcm, from, to), LevelDb(a.pcm, from, to), 1.0) << "second " << s;
    }
    EXPECT_GE(checked, 3);
    // Neither the concealment nor SBR and parametric stereo after it make a
    // click or a burst: no 128 sample frames are over 3 dB louder than the
    // clean decode's.
    for (size_t f = 0; (f + 1) * 128 * 2 <= a.pcm.size(); f++) {
        ASSERT_LT(LevelDb(b.pcm, f * 128, (f + 1) * 128),
                  LevelDb(a.pcm, f * 128, (f + 1) * 128) + 3)
            << "sample frame " << f * 128;
    }

    // The program: the whole timeline, the count on its error output, 3.
    const ToolRun run = RunDecoderOn(damaged, std::string(c.name) + "-damaged");
    EXPECT_EQ(run.status, 3);
    ASSERT_GE(run.wav.size(), 44u);
    EXPECT_EQ(run.wav.size() - 44, 2 * a.pcm.size());
    EXPECT_NE(run.errors.find(", " + std::to_string(hit.size()) + " damaged frame(s)"),
              std::string::npos)
        << run.errors;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AacDamagedStream, ::testing::ValuesIn(kDamageCases),
                         [](const ::testing::TestParamInfo<DamageCase>& i) {
                             return std::string(i.param.name);
                         });

// Hostile framing around frame 20 of 45 of the LC stream. The decode ends,
// keeps the clean decode's length (what spoils no frame adds none, a spoilt
// frame is concealed), and the frames after the fault decode as in the clean
// stream (the LC decode is exact again from the second frame after it).
struct FramingCase {
    const char* what;
    void (*edit)(std::vector<uint8_t>& d, const std::vector<size_t>& pos);
    int damaged;  // frames concealed
};

void Insert(std::vector<uint8_t>& d, size_t at, std::vector<uint8_t> bytes) {
    d.insert(d.begin() + (long)at, bytes.begin(), bytes.end());
}

std::vector<uint8_t> HeaderOf(const std::vector<uint8_t>& d, size_t at, int length) {
    std::vector<uint8_t> h(d.begin() + (long)at, d.begin() + (long)at + 7);
    h[3] = (uint8_t)((h[3] & 0xFC) | ((length >> 11) & 3));
    h[4] = (uint8_t)(length >> 3);
    h[5] = (uint8_t)((h[5] & 0x1F) | ((length & 7) << 5));
    return h;
}

const FramingCase kFramingCases[] = {
    {"a header cut after five bytes",
     [](std::vector<uint8_t>& d, const std::vector<size_t>& p) {
         Insert(d, p[20],
                std::vector<uint8_t>(d.begin() + (long)p[20], d.begin() + (long)p[20] + 5));
     },
     0},
    {"a header of length 0",
     [](std::vector<uint8_t>& d, const std::vector<size_t>& p) {
         Insert(d, p[20], HeaderOf(d, p[20], 0));
     },
     0},
    {"a header of length 5",
     [](std::vector<uint8_t>& d, const std::vector<size_t>& p) {
         Insert(d, p[20], HeaderOf(d, p[20], 5));
     },
     0},
    {"a header of length 7 and nothing after it",
     [](std::vector<uint8_t>& d, const std::vector<size_t>& p) {
         Insert(d, p[20], HeaderOf(d, p[20], 7));
     },
     0},
    {"2000 bytes of junk with sync-like bytes",
     [](std::vector<uint8_t>& d, const std::vector<size_t>& p) {
         std::mt19937 rng(5);
         std::vector<uint8_t> junk(2000);
         for (auto& b : junk) b = (uint8_t)(rng() % 3 == 0 ? 0xFF : rng());
         Insert(d, p[20], junk);
     },
     0},
    {"a frame length 300 bytes too long",
     [](std::vector<uint8_t>& d, const std::vector<size_t>& p) {
         auto h = HeaderOf(d, p[20], (int)(p[21] - p[20] + 300));
         std::copy(h.begin(), h.end(), d.begin() + (long)p[20]);
     },
     0},
    {"a frame length 40 bytes too short",
     [](std::vector<uint8_t>& d, const std::vector<size_t>& p) {
         auto h = HeaderOf(d, p[20], (int)(p[21] - p[20] - 40));
         std::copy(h.begin(), h.end(), d.begin() + (long)p[20]);
     },
     1},
    {"frame 20 cut in half",
     [](std::vector<uint8_t>& d, const std::vector<size_t>& p) {
         size_t half = (p[21] - p[20]) / 2;
         d.erase(d.begin() + (long)(p[20] + half), d.begin() + (long)p[21]);
     },
     1},
};

class AacHostileFraming : public ::testing::TestWithParam<FramingCase> {};

TEST_P(AacHostileFraming, EndsAndFindsTheNextFrame) {
    const FramingCase& c = GetParam();
    auto clean = ReadFixture("lc44_stereo.aac");
    ASSERT_FALSE(clean.empty());
    auto pos = AdtsFrameOffsets(clean);
    ASSERT_EQ(pos.size(), 46u);
    auto bad = clean;
    c.edit(bad, pos);
    Counted a = DecodeCounting(clean), b = DecodeCounting(bad);
    ASSERT_GT(a.pcm.size(), 2 * 1024 * 40u);
    EXPECT_EQ(b.pcm.size(), a.pcm.size()) << c.what;
    EXPECT_EQ(b.damaged, c.damaged) << c.what;
    // The last 20 frames, counted from the end.
    size_t tail = 2 * 1024 * 20;
    ASSERT_GE(b.pcm.size(), tail) << c.what;
    EXPECT_TRUE(std::equal(a.pcm.end() - (long)tail, a.pcm.end(), b.pcm.end() - (long)tail))
        << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, AacHostileFraming, ::testing::ValuesIn(kFramingCases));

// Raw data blocks written bit by bit, for frames that parse as far as their
// damage.
struct BlockBits {
    std::vector<uint8_t> d;
    size_t n = 0;
    void Put(uint32_t v, int bits) {
        for (int i = bits - 1; i >= 0; i--, n++) {
            if (n % 8 == 0) d.push_back(0);
            if ((v >> i) & 1) d.back() |= (uint8_t)(0x80 >> (n % 8));
        }
    }
    // A long window, no bands, no tools.
    void IcsInfo() { Put(0, 1 + 2 + 1 + 6 + 1); }
    void Silent(bool info) {
        Put(100, 8);  // global gain
        if (info) IcsInfo();
        Put(0, 3);  // no pulses, TNS or gain control
    }
    void Sce() {
        Put(0, 3 + 4);
        Silent(true);
    }
    void Cpe() {
        Put(1, 3);
        Put(0, 4);
        Put(1, 1);  // common window
        IcsInfo();
        Put(0, 2);  // no mid/side
        Silent(false);
        Silent(false);
    }
    // A fill element holding SBR data (never decoded: its frame is damaged).
    void SbrFill() {
        Put(6, 3);
        Put(3, 4);
        Put(13, 4);
        Put(0, 4 + 16);
    }
    void End() {
        Put(7, 3);
        while (n % 8) Put(0, 1);
    }
    // An element whose max_sfb lies beyond the band table: the damage.
    void Broken(bool pair) {
        Put(pair ? 1 : 0, 3);
        Put(0, 4);
        if (pair) Put(0, 1);
        Put(100, 8);
        Put(0, 4);
        Put(63, 6);
        while (n % 8) Put(0, 1);
    }
};

// An ADTS frame of the stream whose header is at `at`, holding `block`, and
// `extra` bytes more than the block reads (a frame so damaged however well
// the block parses).
std::vector<uint8_t> FrameOf(const std::vector<uint8_t>& d, size_t at,
                             const std::vector<uint8_t>& block, size_t extra = 0) {
    auto f = HeaderOf(d, at, (int)(7 + block.size() + extra));
    f.insert(f.end(), block.begin(), block.end());
    f.resize(f.size() + extra, 0);
    return f;
}

// A damaged frame costs that frame alone, whatever it parsed before its
// damage showed: the element kinds it met, an SBR payload, noise bands, one
// damaged frame after another; so does damage that parses whole. The frame
// after it starts from the concealment's silence (it has no overlap to add);
// from the second frame after it the sound is the clean decode's, sample for
// sample. These streams are plain AAC, and the damaged frames are inserted
// ones, so no frame of the stream is lost: the noise values the inserted
// frame drew are undone with it. (Frames lost in place, with SBR or noise
// bands: AacLostFrame below.)
struct AfterDamageCase {
    const char* what;
    const char* fixture;
    int probe;
    size_t at;        // the first damaged frame in the damaged stream
    size_t inserted;  // frames inserted (0: frames replaced)
    int damaged;      // frames concealed
    void (*edit)(std::vector<uint8_t>& d, const std::vector<size_t>& pos);
    size_t hit = 0;  // damaged frames in the damaged stream, when not all concealed
};

// Frame 19's first element id becomes `id` (a pair in the stream).
template <int id>
void ElementIdOf19(std::vector<uint8_t>& d, const std::vector<size_t>& pos) {
    size_t h = pos[19] + ((d[pos[19] + 1] & 1) ? 7 : 9);
    d[h] = (uint8_t)((d[h] & 0x1F) | (id << 5));
}

const AfterDamageCase kAfterDamageCases[] = {
    {"an inserted frame of two single-channel elements", "lc44_stereo.aac", 0, 20, 1, 1,
     [](std::vector<uint8_t>& d, const std::vector<size_t>& pos) {
         Insert(d, pos[20],
                {0xff, 0xf1, 0x50, 0x80, 0x02, 0x1f, 0xfc, 0x00, 0xc8, 0x00, 0x00, 0x16, 0x40, 0x04,
                 0x00, 0xe0});
     }},
    {"three such frames in a row", "lc44_stereo.aac", 0, 20, 3, 3,
     [](std::vector<uint8_t>& d, const std::vector<size_t>& pos) {
         for (int i = 0; i < 3; i++)
             Insert(d, pos[20],
                    {0xff, 0xf1, 0x50, 0x80, 0x02, 0x1f, 0xfc, 0x00, 0xc8, 0x00, 0x00, 0x16, 0x40,
                     0x04, 0x00, 0xe0});
     }},
    {"frame 19's pair read as a single channel", "lc44_stereo.aac", 0, 19, 0, 1, ElementIdOf19<0>},
    {"frame 19's pair read as a low-frequency channel", "lc44_stereo.aac", 0, 19, 0, 1,
     ElementIdOf19<3>},
    {"frame 19's pair read as a coupling element", "lc44_stereo.aac", 0, 19, 0, 1,
     ElementIdOf19<2>},
    {"an inserted pair with SBR data", "lc44_stereo.aac", 0, 20, 1, 1,
     [](std::vector<uint8_t>& d, const std::vector<size_t>& pos) {
         BlockBits b;
         b.Cpe();
         b.SbrFill();
         b.Broken(true);
         Insert(d, pos[20], FrameOf(d, pos[20], b.d));
     }},
    {"an inserted single channel with SBR data, probed LC at 22,050 Hz", "lc22_mono.aac", 1, 10, 1,
     1,
     [](std::vector<uint8_t>& d, const std::vector<size_t>& pos) {
         BlockBits b;
         b.Sce();
         b.SbrFill();
         b.Broken(false);
         Insert(d, pos[10], FrameOf(d, pos[10], b.d));
     }},
    {"an inserted copy of a frame with noise bands", "lc44_pns.aac", 0, 20, 1, 1,
     [](std::vector<uint8_t>& d, const std::vector<size_t>& pos) {
         std::vector<uint8_t> block(d.begin() + (long)pos[30] + 7, d.begin() + (long)pos[31]);
         Insert(d, pos[20], FrameOf(d, pos[30], block, 1));
     }},
    {"an inserted 5.1 frame with one single channel more than the buffers", "lc48_51.aac", 0, 10, 1,
     1,
     [](std::vector<uint8_t>& d, const std::vector<size_t>& pos) {
         BlockBits b;
         b.Sce();
         b.Cpe();
         b.Cpe();
         b.Sce();
         b.Sce();
         b.End();
         Insert(d, pos[10], FrameOf(d, pos[10], b.d));
     }},
    {"an inserted frame of one single channel that parses whole", "lc44_stereo.aac", 0, 20, 1, 0,
     [](std::vector<uint8_t>& d, const std::vector<size_t>& pos) {
         BlockBits b;
         b.Sce();
         b.End();
         Insert(d, pos[20], FrameOf(d, pos[20], b.d));
     },
     1},
};

void PrintTo(const AfterDamageCase& c, std::ostream* os) {
    *os << c.what;
}

class AacAfterDamage : public ::testing::TestWithParam<AfterDamageCase> {};

TEST_P(AacAfterDamage, SoundsAsTheCleanDecodeFromTheSecondFrameAfter) {
    const AfterDamageCase& c = GetParam();
    auto clean = ReadFixture(c.fixture);
    ASSERT_FALSE(clean.empty());
    auto pos = AdtsFrameOffsets(clean);
    ASSERT_GT(pos.size(), c.at + 8);
    auto bad = clean;
    c.edit(bad, pos);
    Counted a = DecodeCounting(clean, c.probe), b = DecodeCounting(bad, c.probe);
    ASSERT_EQ(a.damaged, 0) << c.what;
    EXPECT_EQ(b.damaged, c.damaged) << c.what;
    // Output is stereo; a frame is 1,024 sample frames (LC).
    const size_t frame = 2 * 1024;
    ASSERT_EQ(a.pcm.size(), frame * (pos.size() - 1)) << c.what;
    ASSERT_EQ(b.pcm.size(), a.pcm.size() + frame * c.inserted) << c.what;
    EXPECT_TRUE(std::equal(a.pcm.begin(), a.pcm.begin() + (long)(frame * c.at), b.pcm.begin()))
        << c.what;
    size_t after = c.at + (c.hit ? c.hit : (size_t)c.damaged) + 1;  // in the damaged stream
    size_t same = after - c.inserted;  // the same frame in the clean one
    for (size_t f = after; f * frame < b.pcm.size(); f++) {
        ASSERT_TRUE(std::equal(b.pcm.begin() + (long)(f * frame),
                               b.pcm.begin() + (long)((f + 1) * frame),
                               a.pcm.begin() + (long)((f - after + same) * frame)))
            << c.what << ": frame " << f << " of the damaged stream differs";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AacAfterDamage, ::testing::ValuesIn(kAfterDamageCases));

// The end of a file cuts its last frame: aac-decode conceals it and counts
// it; a file that ends inside a header adds nothing.
TEST(AacDamagedFile, ACutLastFrameIsConcealedAndCounted) {
    auto clean = ReadFixture("lc44_stereo.aac");
    auto pos = AdtsFrameOffsets(clean);
    ASSERT_EQ(pos.size(), 46u);
    size_t perFrame = DecodeCounting(clean).pcm.size() / 2 / 45;
    struct {
        size_t keep;
        size_t frames;
        int damaged;
    } cuts[] = {
        {pos[43] + (pos[44] - pos[43]) / 2, 44, 1},  // half of frame 43
        {pos[44] + 4, 44, 0},                        // inside the last header
    };
    for (auto& cut : cuts) {
        std::vector<uint8_t> d(clean.begin(), clean.begin() + (long)cut.keep);
        std::string in = TempPath("cut.aac"), wavPath = TempPath("cut.wav");
        ASSERT_TRUE(WriteAll(in, d));
        int status = RunDecoder({in, wavPath}, "", nullptr);
        auto wav = ReadAll(wavPath);
        remove(in.c_str());
        remove(wavPath.c_str());
        EXPECT_EQ(status, cut.damaged ? 3 : 0) << cut.keep;
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ((wav.size() - 44) / 4, perFrame * cut.frames) << cut.keep;
    }
}

// A header whose sampling-rate index alone was damaged (another rate of the
// table, or 15, which names none) still marks a frame of the stream: the
// frame is concealed and counted where it stands, so the decode keeps the
// clean one's length, the frames after it decode as in the clean stream,
// and aac-decode counts them and exits 3. Ten such headers, scattered and
// in a row.
TEST(AacDamagedFile, AHeaderNamingAnotherRateIsADamagedFrame) {
    auto clean = ReadFixture("lc44_stereo.aac");
    auto pos = AdtsFrameOffsets(clean);
    ASSERT_EQ(pos.size(), 46u);
    Counted a = DecodeCounting(clean);
    ASSERT_EQ(a.damaged, 0);
    const size_t frame = 2 * 1024;  // stereo sample values a frame
    ASSERT_EQ(a.pcm.size(), 45 * frame);
    struct {
        int index;
        size_t first, step;  // the ten frames hit
    } cases[] = {{3, 5, 3}, {15, 5, 3}, {3, 10, 1}};
    for (auto& c : cases) {
        const std::string what =
            "index " + std::to_string(c.index) + ", from frame " + std::to_string(c.first);
        auto bad = clean;
        for (size_t k = 0; k < 10; k++) {
            uint8_t& b = bad[pos[c.first + k * c.step] + 2];
            b = (uint8_t)((b & 0xC3) | (c.index << 2));
        }
        Counted b = DecodeCounting(bad);
        EXPECT_EQ(b.damaged, 10) << what;
        ASSERT_EQ(b.pcm.size(), a.pcm.size()) << what;
        // Plain AAC without noise bands: exact from the second frame after
        // the last one hit.
        size_t from = (c.first + 9 * c.step + 2) * frame;
        EXPECT_TRUE(std::equal(b.pcm.begin() + (long)from, b.pcm.end(), a.pcm.begin() + (long)from))
            << what;
        EXPECT_TRUE(
            std::equal(b.pcm.begin(), b.pcm.begin() + (long)(c.first * frame), a.pcm.begin()))
            << what;

        const ToolRun run = RunDecoderOn(bad, "rate");
        EXPECT_EQ(run.status, 3) << what;
        ASSERT_GE(run.wav.size(), 44u);
        EXPECT_EQ(run.wav.size() - 44, 2 * a.pcm.size()) << what;
        EXPECT_NE(run.errors.find(", 10 damaged frame(s)"), std::string::npos)
            << what << ": " << run.errors;
    }
}

// The first frame's header is judged by the frames after it, as a later one
// is by the frame before it. Damage to its sampling-rate index (another
// rate, or 15, which names none) costs that frame alone, concealed and
// counted in its place, and the stream opens at the rate the following
// headers name; so it does with the first two frames damaged. Junk in front
// of the first frame adds nothing, even where it holds a header that no
// frame follows, unless that header is the stream's own: that marks a frame,
// as it does anywhere in the stream (which keeps the first frame where the
// second one's header was lost), and so does a header whose frame ends where
// the confirmed first one begins (another of its fields was damaged). A
// stream of one frame has nothing to confirm its header: it decodes when the
// header names a rate and is refused when it names none; of two frames that
// disagree, the second names the rate.
struct FirstHeaderCase {
    const char* what;
    size_t frames;  // of the stream's 45, from the first
    void (*edit)(std::vector<uint8_t>& d, const std::vector<size_t>& pos);
    int status;           // of aac-decode
    size_t out;           // frames' length written
    int damaged;          // frames counted
    size_t head, tail;    // frames at the start and at the end that are the clean decode's
    const char* message;  // on the error output, when refused
};

template <int index, size_t count>
void RateIndexOfFirst(std::vector<uint8_t>& d, const std::vector<size_t>& pos) {
    for (size_t f = 0; f < count; f++) {
        uint8_t& b = d[pos[f] + 2];
        b = (uint8_t)((b & 0xC3) | (index << 2));
    }
}

const FirstHeaderCase kFirstHeaderCases[] = {
    {"a clean stream", 45, nullptr, 0, 45, 0, 45, 45, nullptr},
    {"index 15 on frame 0", 45, RateIndexOfFirst<15, 1>, 3, 45, 1, 0, 43, nullptr},
    {"index 3 on frame 0", 45, RateIndexOfFirst<3, 1>, 3, 45, 1, 0, 43, nullptr},
    {"index 3 on frames 0 and 1", 45, RateIndexOfFirst<3, 2>, 3, 45, 2, 0, 42, nullptr},
    {"junk holding sync words before frame 0", 45,
     [](std::vector<uint8_t>& d, const std::vector<size_t>&) {
         std::mt19937 rng(5);
         std::vector<uint8_t> junk(2000);
         for (auto& b : junk) b = (uint8_t)(rng() % 3 == 0 ? 0xFF : rng());
         Insert(d, 0, junk);
     },
     0, 45, 0, 45, 45, nullptr},
    {"junk holding a header of another rate that no frame follows", 45,
     [](std::vector<uint8_t>& d, const std::vector<size_t>& pos) {
         auto junk = HeaderOf(d, pos[0], 40);
         RateIndexOfFirst<3, 1>(junk, {0});
         junk.resize(60, 0x11);
         Insert(d, 0, junk);
     },
     0, 45, 0, 45, 45, nullptr},
    {"junk holding the stream's own header: a damaged frame, as anywhere", 45,
     [](std::vector<uint8_t>& d, const std::vector<size_t>& pos) {
         auto junk = HeaderOf(d, pos[0], 40);
         junk.resize(60, 0x11);
         Insert(d, 0, junk);
     },
     3, 46, 1, 0, 45, nullptr},
    {"frame 0's channel configuration damaged", 45,
     [](std::vector<uint8_t>& d, const std::vector<size_t>& pos) {
         d[pos[0] + 2] = (uint8_t)(d[pos[0] + 2] & 0xFE);
         d[pos[0] + 3] = (uint8_t)(d[pos[0] + 3] | 0xC0);
     },
     0, 45, 0, 45, 45, nullptr},
    {"frame 1's sync word broken", 45,
     [](std::vector<uint8_t>& d, const std::vector<size_t>& pos) { d[pos[1]] = 0; }, 0, 44, 0, 1,
     42, nullptr},
    {"one frame", 1, nullptr, 0, 1, 0, 1, 1, nullptr},
    {"one frame with index 15", 1, RateIndexOfFirst<15, 1>, 1, 0, 0, 0, 0,
     "no ADTS frame header naming a sampling rate"},
    {"two frames, index 3 on frame 0", 2, RateIndexOfFirst<3, 1>, 3, 2, 1, 0, 0, nullptr},
};

void PrintTo(const FirstHeaderCase& c, std::ostream* os) {
    *os << c.what;
}

class AacFirstHeader : public ::testing::TestWithParam<FirstHeaderCase> {};

TEST_P(AacFirstHeader, IsJudgedByTheFramesAfterIt) {
    const FirstHeaderCase& c = GetParam();
    auto full = ReadFixture("lc44_stereo.aac");
    auto pos = AdtsFrameOffsets(full);
    ASSERT_EQ(pos.size(), 46u);
    std::vector<uint8_t> clean(full.begin(), full.begin() + (long)pos[c.frames]);
    auto bad = clean;
    if (c.edit) c.edit(bad, pos);
    const size_t frame = 2 * 1024;  // stereo sample values a frame
    Counted a = DecodeCounting(clean);
    ASSERT_EQ(a.pcm.size(), c.frames * frame);

    const ToolRun run = RunDecoderOn(bad, "first");
    const std::string& text = run.errors;
    const std::vector<uint8_t>& wav = run.wav;
    EXPECT_EQ(run.status, c.status) << text;
    if (c.out == 0) {
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        return;
    }
    EXPECT_NE(text.find(", " + std::to_string(c.damaged) + " damaged frame(s)"), std::string::npos)
        << text;
    EXPECT_EQ(DecodeCounting(bad).damaged, c.damaged);
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(Le32(wav, 24), 44100u);
    auto pcm = AsSamples(std::vector<uint8_t>(wav.begin() + 44, wav.end()));
    ASSERT_EQ(pcm.size(), c.out * frame);
    EXPECT_TRUE(std::equal(a.pcm.begin(), a.pcm.begin() + (long)(c.head * frame), pcm.begin()));
    EXPECT_TRUE(std::equal(a.pcm.end() - (long)(c.tail * frame), a.pcm.end(),
                           pcm.end() - (long)(c.tail * frame)));
}

INSTANTIATE_TEST_SUITE_P(Table, AacFirstHeader, ::testing::ValuesIn(kFirstHeaderCases));

// The stream's header is the one its frames keep agreeing on, not the first
// few: each case spoils a clean stream (the 45-frame LC stream ten times
// over, or the 25-frame 5.1 one) and aac-decode writes the stream's own rate,
// counts the frames it concealed and exits as the README says. The length
// kept: a damaged frame comes out as one concealed frame in its place, so a
// stream whose headers were hit keeps the clean length; frames put in
// between come out as one concealed frame each (clean plus those); junk in
// front that holds no header the stream's frames would take for one of
// theirs (one identical to the stream's, or one whose frame ends where the
// stream begins) costs nothing: the clean length exactly.
struct SyncCase {
    const char* what;
    const char* fixture;
    int repeats;
    void (*edit)(std::vector<uint8_t>& d, const std::vector<size_t>& pos, uint32_t seed);
    uint32_t seeds;  // the edit is run with seeds 0 to seeds - 1
    std::vector<std::string> options;
    int status;
    int added;    // frames out beyond the clean stream's
    int damaged;  // frames counted
    size_t tail;  // frames at the end that are the clean decode's
};

void SetRateIndex(std::vector<uint8_t>& d, size_t at, int index) {
    d[at + 2] = (uint8_t)((d[at + 2] & 0xC3) | (index << 2));
}

template <size_t count>
void FirstHeadersAt48k(std::vector<uint8_t>& d, const std::vector<size_t>& pos, uint32_t) {
    for (size_t f = 0; f < count; f++) SetRateIndex(d, pos[f], 3);
}

// Frames of 20 bytes whose headers are the stream's but for naming 48 kHz,
// each one's length landing on the next; the last lands on the stream's
// first frame, or (chained = false) on filler in front of it.
template <int count, bool chained>
void JunkFrames(std::vector<uint8_t>& d, const std::vector<size_t>& pos, uint32_t) {
    std::vector<uint8_t> junk;
    for (int k = 0; k < count; k++) {
        auto h = HeaderOf(d, pos[0], 20);
        SetRateIndex(h, 0, 3);
        junk.insert(junk.end(), h.begin(), h.end());
        junk.resize(junk.size() + 13, 0x11);
    }
    if (!chained) junk.resize(junk.size() + 50, 0x11);
    Insert(d, 0, junk);
}

// 2,000 bytes in which a header of random rate, layout and length begins
// at every fifth byte or so, the rest random. None is identical to the
// stream's header or ends where the stream begins.
void HeaderDenseJunk(std::vector<uint8_t>& d, const std::vector<size_t>& pos, uint32_t seed) {
    std::mt19937 rng(seed);
    const size_t size = 2000;
    std::vector<uint8_t> junk(size);
    for (auto& b : junk) b = (uint8_t)rng();
    for (size_t at = 0; at + 7 <= size;) {
        if (rng() % 5) {
            at++;
            continue;
        }
        int length = 0;
        do length = 8 + (int)(rng() % 4000);
        while (at + (size_t)length == size);
        auto h = HeaderOf(d, pos[0], length);
        do {
            SetRateIndex(h, 0, (int)(rng() % 16));
            int layout = (int)(rng() % 8);
            h[2] = (uint8_t)((h[2] & 0xFE) | (layout >> 2));
            h[3] = (uint8_t)((h[3] & 0x3F) | ((layout & 3) << 6));
        } while (std::equal(h.begin(), h.begin() + 4, d.begin() + (long)pos[0]));
        std::copy(h.begin(), h.end(), junk.begin() + (long)at);
        at += 7;
    }
    Insert(d, 0, junk);
}

// Ten frames of the 5.1 stream at 48 kHz put in before frame 200.
void TenSurroundFrames(std::vector<uint8_t>& d, const std::vector<size_t>& pos, uint32_t) {
    auto other = ReadFixture("lc48_51.aac");
    auto at = AdtsFrameOffsets(other);
    Insert(d, pos[200],
           std::vector<uint8_t>(other.begin() + (long)at[3], other.begin() + (long)at[13]));
}

void FirstHeaderAt44k(std::vector<uint8_t>& d, const std::vector<size_t>& pos, uint32_t) {
    SetRateIndex(d, pos[0], 4);
}

const char* const kLc = "lc44_stereo.aac";
const char* const kSurround = "lc48_51.aac";

const SyncCase kSyncCases[] = {
    {"a clean stream", kLc, 10, nullptr, 1, {}, 0, 0, 0, 450},
    {"the first header names 48 kHz", kLc, 10, FirstHeadersAt48k<1>, 1, {}, 3, 0, 1, 440},
    {"the first two", kLc, 10, FirstHeadersAt48k<2>, 1, {}, 3, 0, 2, 440},
    {"the first three", kLc, 10, FirstHeadersAt48k<3>, 1, {}, 3, 0, 3, 440},
    {"the first four", kLc, 10, FirstHeadersAt48k<4>, 1, {}, 3, 0, 4, 440},
    {"the first five", kLc, 10, FirstHeadersAt48k<5>, 1, {}, 3, 0, 5, 440},
    {"the first six", kLc, 10, FirstHeadersAt48k<6>, 1, {}, 3, 0, 6, 440},
    {"the first seven", kLc, 10, FirstHeadersAt48k<7>, 1, {}, 3, 0, 7, 440},
    {"the first eight", kLc, 10, FirstHeadersAt48k<8>, 1, {}, 3, 0, 8, 440},
    // Frames with the stream's fields but the rate, chained into it: its
    // own frames whose rate index was damaged look no different. Sixteen
    // are as many as the stream's frames that probing follows after them:
    // the later header wins, and the decoder does not take theirs either.
    {"nine 48 kHz junk frames chained in", kLc, 10, JunkFrames<9, true>, 1, {}, 3, 9, 9, 450},
    {"nine 48 kHz junk frames, not chained", kLc, 10, JunkFrames<9, false>, 1, {}, 0, 0, 0, 450},
    {"sixteen chained in", kLc, 10, JunkFrames<16, true>, 1, {}, 3, 16, 16, 450},
    {"2,000 header-dense junk bytes in front", kLc, 10, HeaderDenseJunk, 20, {}, 0, 0, 0, 450},
    {"ten 5.1 frames at 48 kHz inside", kLc, 10, TenSurroundFrames, 1, {}, 3, 10, 10, 240},
    // The 5.1 stream, whose first frame of 777 bytes is more than the
    // probe's search passes over.
    {"its first header names 44.1 kHz", kSurround, 1, FirstHeaderAt44k, 1, {}, 3, 0, 1, 23},
    {"so, probed for SBR", kSurround, 1, FirstHeaderAt44k, 1, {"--probe", "1"}, 3, 0, 1, 23},
    {"so, probed for SBR and PS", kSurround, 1, FirstHeaderAt44k, 1, {"--probe", "2"}, 3, 0, 1, 23},
};

void PrintTo(const SyncCase& c, std::ostream* os) {
    *os << c.what;
}

class AacSync : public ::testing::TestWithParam<SyncCase> {};

TEST_P(AacSync, TakesTheHeaderTheFramesKeepAgreeingOn) {
    const SyncCase& c = GetParam();
    const auto clean = Repeated(ReadFixture(c.fixture), c.repeats);
    const auto pos = AdtsFrameOffsets(clean);
    ASSERT_EQ(pos.back(), clean.size());
    // The clean decode, as aac-decode writes it (two channels or one); the
    // cases share it.
    static std::map<std::string, ToolRun> refs;
    std::string key = std::string(c.fixture) + "*" + std::to_string(c.repeats);
    for (const auto& o : c.options) key += " " + o;
    if (!refs.count(key)) refs[key] = RunDecoderOn(clean, "sync-clean", c.options);
    const ToolRun& ref = refs[key];
    ASSERT_EQ(ref.status, 0) << ref.errors;
    ASSERT_GE(ref.wav.size(), 44u);
    const uint32_t rate = Le32(ref.wav, 24);
    const uint32_t channels = ref.wav[22];
    const size_t frame = 1024 * channels;  // sample values a frame
    const auto a = AsSamples(std::vector<uint8_t>(ref.wav.begin() + 44, ref.wav.end()));
    ASSERT_EQ(a.size(), (pos.size() - 1) * frame);
    for (uint32_t seed = 0; seed < c.seeds; seed++) {
        const std::string what = std::string(c.what) + ", seed " + std::to_string(seed);
        auto bad = clean;
        if (c.edit) c.edit(bad, pos, seed);
        const ToolRun run = RunDecoderOn(bad, "sync", c.options);
        EXPECT_EQ(run.status, c.status) << what << ": " << run.errors;
        EXPECT_NE(run.errors.find(", " + std::to_string(c.damaged) + " damaged frame(s)"),
                  std::string::npos)
            << what << ": " << run.errors;
        if (run.wav.size() < 44) {
            ADD_FAILURE() << what << ": no WAV";
            continue;
        }
        EXPECT_EQ(Le32(run.wav, 24), rate) << what;
        const auto b = AsSamples(std::vector<uint8_t>(run.wav.begin() + 44, run.wav.end()));
        EXPECT_EQ(b.size(), a.size() + (size_t)c.added * frame) << what;
        const long tail = (long)(c.tail * frame);
        if (b.size() < (size_t)tail) continue;
        EXPECT_TRUE(std::equal(a.end() - tail, a.end(), b.end() - tail)) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AacSync, ::testing::ValuesIn(kSyncCases));

// A stream that goes on at another rate (two streams joined): the decoder
// takes the new header once seventeen frames in a row have named it, each
// where the last one ended, and resamples what follows to the rate it
// opened at; the sixteen before are counted, concealed in their place.
// What the first stream gives is its clean decode; the second one's at its
// clean level, for as long as it lasts (the linear resampler takes a whole
// number of output samples a frame, so within 2%).
struct RateChangeCase {
    const char* first;
    int firstCopies;
    const char* second;
    int secondCopies;
};

void PrintTo(const RateChangeCase& c, std::ostream* os) {
    *os << c.first << " then " << c.second;
}

class AacRateChange : public ::testing::TestWithParam<RateChangeCase> {};

TEST_P(AacRateChange, TakesTheNewHeaderAfterARunOfFrames) {
    const RateChangeCase& c = GetParam();
    const auto one = Repeated(ReadFixture(c.first), c.firstCopies);
    const auto two = Repeated(ReadFixture(c.second), c.secondCopies);
    const ToolRun a = RunDecoderOn(one, "change-a"), b = RunDecoderOn(two, "change-b");
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    const uint32_t rateA = Le32(a.wav, 24), rateB = Le32(b.wav, 24);
    ASSERT_NE(rateA, rateB);
    const auto pcmA = AsSamples(std::vector<uint8_t>(a.wav.begin() + 44, a.wav.end()));
    const auto pcmB = AsSamples(std::vector<uint8_t>(b.wav.begin() + 44, b.wav.end()));
    auto joined = one;
    joined.insert(joined.end(), two.begin(), two.end());
    const ToolRun run = RunDecoderOn(joined, "change");
    EXPECT_EQ(run.status, 3) << run.errors;
    EXPECT_NE(run.errors.find(", 16 damaged frame(s)"), std::string::npos) << run.errors;
    ASSERT_GE(run.wav.size(), 44u);
    EXPECT_EQ(Le32(run.wav, 24), rateA);
    const auto pcm = AsSamples(std::vector<uint8_t>(run.wav.begin() + 44, run.wav.end()));
    ASSERT_GE(pcm.size(), pcmA.size() + 16 * 2048);
    EXPECT_TRUE(std::equal(pcmA.begin(), pcmA.end(), pcm.begin()));
    // Stereo sample values the second stream's decoded frames take at the
    // first one's rate.
    const size_t framesB = pcmB.size() / 2048 - 16;
    const double want = (double)framesB * 2048 * rateA / rateB;
    const double got = (double)(pcm.size() - pcmA.size() - 16 * 2048);
    EXPECT_NEAR(got, want, want * 0.02);
    // The level of the second stream's last twenty frames.
    const size_t lastB = pcmB.size() / 2 - 20 * 1024;
    const size_t last = pcm.size() / 2 - (size_t)(20 * 1024.0 * rateA / rateB);
    EXPECT_NEAR(LevelDb(pcm, last, pcm.size() / 2), LevelDb(pcmB, lastB, pcmB.size() / 2), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Table, AacRateChange,
                         ::testing::Values(RateChangeCase{"lc44_stereo.aac", 3, "lc48_ms.aac", 2},
                                           RateChangeCase{"lc48_ms.aac", 2, "lc44_stereo.aac", 3}));

// Decodes through the calls as a streaming caller does: the input grows by
// `piece` bytes whenever the decoder has used what it was given or asks for
// more, so frames are split at every place. Output at `outputRate` (0: the
// stream's). `ended` is false when the decoder never stopped.
struct Pieces {
    size_t samples = 0;  // sample values out
    int frames = 0, damaged = -1;
    bool ended = false;
};

Pieces DecodeInPieces(const std::vector<uint8_t>& data, size_t piece, uint32_t outputRate = 0) {
    Pieces p;
    AACDecConfig cfg = {};
    PlatStream* s = PlatStreamOpenMem(data.data(), (int32_t)data.size());
    int r = AACDecGetConfig(1, s, &cfg, 1, 0);
    PlatStreamClose(s);
    if (r != 0) return p;
    AACDecOutputFormat fmt = {2, outputRate ? outputRate : (uint32_t)cfg.sampleRate};
    AACDecHandle* h = AACDecOpen(&cfg, &fmt);
    if (!h) {
        AACDecFreeConfig(&cfg);
        return p;
    }
    std::vector<uint8_t> out(1 << 16);
    size_t pos = (size_t)cfg.firstFrameOffset, avail = std::min(data.size(), pos + piece);
    for (int guard = 0; guard < 100000 && !p.ended; guard++) {
        AACDecBuffer in = {const_cast<uint8_t*>(data.data()) + pos, (int32_t)(avail - pos), 0};
        AACDecBuffer o = {out.data(), (int32_t)out.size(), 0};
        int st = AACDecDecode(h, &in, &o, &p.frames);
        p.samples += (size_t)o.used / 2;
        pos += (size_t)in.used;
        if (st == AACDEC_OUTPUT_FULL || in.used > 0) continue;
        if (avail < data.size())
            avail = std::min(data.size(), avail + piece);
        else
            p.ended = true;
    }
    p.damaged = AACDecDamagedFrames(h);
    AACDecClose(h);
    AACDecFreeConfig(&cfg);
    return p;
}

// Where the caller's pieces split the frames does not change what comes
// out: a frame of another rate and layout between the stream's, split, is
// asked for whole as any frame is, not passed over as junk with the frames
// after it; and a piece too short to search keeps the decoder's place.
TEST(AacRateChange, PiecesOfAnySizeGiveWhatTheWholeInputGives) {
    auto stream = Repeated(ReadFixture("lc44_stereo.aac"), 3);
    auto pos = AdtsFrameOffsets(stream);
    auto other = ReadFixture("lc48_51.aac");
    auto at = AdtsFrameOffsets(other);
    Insert(stream, pos[100],
           std::vector<uint8_t>(other.begin() + (long)at[3], other.begin() + (long)at[13]));
    const Pieces whole = DecodeInPieces(stream, stream.size());
    ASSERT_TRUE(whole.ended);
    ASSERT_EQ(whole.frames, 145);
    ASSERT_EQ(whole.damaged, 10);
    for (size_t piece : {5, 300, 1000, 4096}) {
        const Pieces p = DecodeInPieces(stream, piece);
        EXPECT_TRUE(p.ended) << piece;
        EXPECT_EQ(p.frames, whole.frames) << piece;
        EXPECT_EQ(p.damaged, whole.damaged) << piece;
        EXPECT_EQ(p.samples, whole.samples) << piece;
    }
}

// After the decoder took another rate, an output rate far above it (more
// than 256 times) still gives a bounded number of samples a frame: the
// resampler steps on, where a step of 0 held it on one input sample.
TEST(AacRateChange, AnOutputRateFarAboveTheNewRateEnds) {
    auto joined = Repeated(ReadFixture("lc44_stereo.aac"), 3);
    const auto two = Repeated(ReadFixture("lc48_ms.aac"), 2);
    joined.insert(joined.end(), two.begin(), two.end());
    const Pieces p = DecodeInPieces(joined, joined.size(), 20000000);
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(p.frames, 195);
}

std::vector<uint8_t> Joined(const char* first, int firstCopies, const char* second,
                            int secondCopies) {
    auto d = Repeated(ReadFixture(first), firstCopies);
    const auto two = Repeated(ReadFixture(second), secondCopies);
    d.insert(d.end(), two.begin(), two.end());
    return d;
}

std::vector<uint8_t> MonoThenStereo() {
    return Joined("lc24_mono.aac", 4, "lc48_ms.aac", 2);
}
std::vector<uint8_t> StereoThenOtherRate() {
    return Joined("lc44_stereo.aac", 3, "lc48_ms.aac", 2);
}
// 2,000 frames of 8 bytes (a header and one byte), each one's length landing
// on the next, before frame 10: of the stream's header, or of 5.1 at 48 kHz,
// or of the stream's but the rate (which probing would otherwise trust).
template <int kind>
std::vector<uint8_t> TinyFrames() {
    auto d = ReadFixture("lc44_stereo.aac");
    const auto pos = AdtsFrameOffsets(d);
    auto h = HeaderOf(d, pos[0], 8);
    if (kind > 0) SetRateIndex(h, 0, 3);
    if (kind == 1) {
        h[2] = (uint8_t)(h[2] | 1);
        h[3] = (uint8_t)((h[3] & 0x3F) | (2 << 6));  // configuration 6
    }
    std::vector<uint8_t> junk;
    for (int k = 0; k < 2000; k++) {
        junk.insert(junk.end(), h.begin(), h.end());
        junk.push_back(0);
    }
    Insert(d, pos[10], junk);
    return d;
}

// What the decoder gives once it took another header, and where hostile
// framing would make it conceal frames no stream can hold.
struct CallCase {
    const char* what;
    std::vector<uint8_t> (*input)();
    int probe;
    bool oneBuffer;         // mono opened for mono output, one channel buffer
    bool format;            // an output format {stream's channels, stream's rate} given
    const char* thenReset;  // decoded after a reset, counted alone
    int damaged, frames;
    size_t samples;  // sample values out
    double tolerance;
};

void PrintTo(const CallCase& c, std::ostream* os) {
    *os << c.what;
}

class AacAfterTakingAHeader : public ::testing::TestWithParam<CallCase> {};

TEST_P(AacAfterTakingAHeader, DecodesAsTheCallerOpenedIt) {
    const CallCase& c = GetParam();
    const auto data = c.input();
    AACDecConfig cfg = {};
    PlatStream* s = PlatStreamOpenMem(data.data(), (int32_t)data.size());
    ASSERT_EQ(AACDecGetConfig(1, s, &cfg, 1, c.probe), 0);
    PlatStreamClose(s);
    if (c.oneBuffer) {
        ASSERT_EQ(cfg.channels, 1);
        cfg.sbrFlags |= AACDEC_MONO_AS_STEREO;
    }
    AACDecOutputFormat fmt = {(uint32_t)cfg.channels, (uint32_t)cfg.sampleRate};
    AACDecHandle* h = AACDecOpen(&cfg, c.format ? &fmt : nullptr);
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t> out(1 << 16);
    size_t samples = 0;
    int frames = 0;
    auto decode = [&](const std::vector<uint8_t>& in, size_t from) {
        samples = 0;
        for (int guard = 0; guard < 100000 && (from < in.size() || guard == 0); guard++) {
            AACDecBuffer ib = {const_cast<uint8_t*>(in.data()) + from, (int32_t)(in.size() - from),
                               0};
            AACDecBuffer ob = {out.data(), (int32_t)out.size(), 0};
            int st = AACDecDecode(h, &ib, &ob, &frames);
            samples += (size_t)ob.used / 2;
            from += (size_t)ib.used;
            if (st != AACDEC_OUTPUT_FULL && ib.used == 0) break;
        }
    };
    decode(data, (size_t)cfg.firstFrameOffset);
    if (c.thenReset) {
        AACDecReset(h);
        decode(ReadFixture(c.thenReset), 0);
    }
    EXPECT_EQ(AACDecDamagedFrames(h), c.damaged);
    EXPECT_EQ(frames, c.frames);
    EXPECT_NEAR((double)samples, (double)c.samples, (double)c.samples * c.tolerance);
    AACDecClose(h);
    AACDecFreeConfig(&cfg);
}

// 24 kHz mono (100 frames), then 48 kHz stereo (60), taken after 16 counted:
// 44 frames down-mixed at half their length. 44.1 kHz stereo (135 frames)
// then 48 kHz (60): without a format the second stream's 44 decoded frames
// are resampled to 44.1 kHz, 940.8 sample frames each, as with one.
const CallCase kCallCases[] = {
    {"mono of one buffer takes a stereo header", MonoThenStereo, 1, true, true, nullptr, 16, 160,
     (100 + 16) * 1024 + 44 * 512, 0},
    {"no output format: the opened rate stays", StereoThenOtherRate, 0, false, false, nullptr, 16,
     195, (135 + 16) * 2048 + 82790, 0.005},
    {"a reset returns to the opened rate", StereoThenOtherRate, 0, false, true, "lc44_stereo.aac",
     0, 45, 45 * 2048, 0},
    {"8-byte frames of the stream's header are junk", TinyFrames<0>, 0, false, true, nullptr, 0, 45,
     45 * 2048, 0},
    {"8-byte frames of another header are junk", TinyFrames<1>, 0, false, true, nullptr, 0, 45,
     45 * 2048, 0},
    {"8-byte frames of the stream's but the rate", TinyFrames<2>, 0, false, true, nullptr, 0, 45,
     45 * 2048, 0},
};

INSTANTIATE_TEST_SUITE_P(Table, AacAfterTakingAHeader, ::testing::ValuesIn(kCallCases));

// The stream's frames after an ADIF header (LC, 44100 Hz, one channel pair).
std::vector<uint8_t> AdifOf(const std::vector<std::vector<uint8_t>>& frames) {
    std::vector<uint8_t> d;
    size_t bits = 0;
    auto put = [&](uint32_t v, int n) {
        for (int i = n - 1; i >= 0; i--, bits++) {
            if (bits % 8 == 0) d.push_back(0);
            if ((v >> i) & 1) d.back() |= (uint8_t)(0x80 >> (bits % 8));
        }
    };
    for (char c : std::string("ADIF")) put((uint8_t)c, 8);
    put(0, 1 + 2 + 1);  // no copyright id, original/copy, home, constant rate
    put(128000, 23);
    put(0, 4 + 20 + 4);  // one program config, buffer fullness, tag
    put(1, 2);           // LC
    put(4, 4);           // 44100 Hz
    put(1, 4);           // one front element
    put(0, 4 + 4 + 2 + 3 + 4 + 3);
    put(1, 1 + 4);  // front: a channel pair, tag 0
    while (bits % 8) put(0, 1);
    put(0, 8);  // no comment
    for (auto& f : frames) d.insert(d.end(), f.begin(), f.end());
    return d;
}

// The duration of an ADIF stream is estimated from its header's bit rate in
// whole units of 1/1024 s: 16,067 bytes at 128 kbit/s are 1,028.29 units,
// 1,003 ms (1,004 ms from the fraction); a bit rate of 0 gives no estimate.
TEST(AacStreamConfigAdif, DurationInWholeUnits) {
    std::vector<uint8_t> asc;
    auto d = AdifOf(SplitAdts(ReadFixture("lc44_stereo.aac"), &asc));
    d.resize(16067, 0);
    for (uint32_t rate : {128000u, 0u}) {
        if (rate == 0) {  // the 23-bit rate field, from bit 36 of the header
            d[4] &= 0xF0;
            d[5] = d[6] = 0;
            d[7] &= 0x01;
        }
        AACDecConfig cfg = {};
        PlatStream* s = PlatStreamOpenMem(d.data(), (int32_t)d.size());
        ASSERT_EQ(AACDecGetConfig(1, s, &cfg, 1, 0), 0);
        PlatStreamClose(s);
        EXPECT_EQ(cfg.headerType, AACDEC_ADIF);
        EXPECT_EQ(cfg.duration, rate ? 1003 : 0);
        EXPECT_EQ(cfg.frames, rate ? 43 : 0);
        AACDecFreeConfig(&cfg);
    }
}

// ADIF frames follow each other with nothing between them, and so do raw
// frames in a file decoded with their AudioSpecificConfig: a damaged one
// costs that frame alone, decoding picks up at the next block, and from the
// frame after that the sound is the clean decode's.
TEST(AacDamagedFile, AdifAndRawInputGoOnAfterADamagedFrame) {
    std::vector<uint8_t> asc;
    auto frames = SplitAdts(ReadFixture("lc44_stereo.aac"), &asc);
    ASSERT_EQ(frames.size(), 45u);
    std::string ascHex;
    for (uint8_t b : asc) {
        static const char kHex[] = "0123456789abcdef";
        ascHex += kHex[b >> 4];
        ascHex += kHex[b & 15];
    }
    auto raw = [](const std::vector<std::vector<uint8_t>>& fs) {
        std::vector<uint8_t> d;
        for (auto& f : fs) d.insert(d.end(), f.begin(), f.end());
        return d;
    };
    struct {
        const char* what;
        std::vector<uint8_t> (*make)(const std::vector<std::vector<uint8_t>>&);
        std::vector<std::string> options;
    } inputs[] = {{"ADIF", AdifOf, {}}, {"raw", raw, {"--asc", ascHex}}};
    for (auto& input : inputs) {
        auto decode = [&](const std::vector<uint8_t>& d, int* status) {
            std::string in = TempPath("blocks.aac"), wavPath = TempPath("blocks.wav");
            EXPECT_TRUE(WriteAll(in, d));
            auto args = input.options;
            args.push_back(in);
            args.push_back(wavPath);
            *status = RunDecoder(args, "", nullptr);
            auto wav = ReadAll(wavPath);
            remove(in.c_str());
            remove(wavPath.c_str());
            return wav.size() > 44 ? std::vector<uint8_t>(wav.begin() + 44, wav.end())
                                   : std::vector<uint8_t>();
        };
        int status = -1;
        auto clean = decode(input.make(frames), &status);
        EXPECT_EQ(status, 0) << input.what;
        ASSERT_EQ(clean.size(), 45u * 1024 * 4) << input.what;
        for (size_t from : {size_t{0}, frames[11].size() / 2}) {
            auto damaged = frames;
            std::fill(damaged[11].begin() + (long)from, damaged[11].end(), 0xFF);
            auto pcm = decode(input.make(damaged), &status);
            EXPECT_EQ(status, 3) << input.what << " " << from;
            ASSERT_EQ(pcm.size(), clean.size()) << input.what << " " << from;
            EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + 11 * 4096, clean.begin()))
                << input.what << " " << from;
            EXPECT_TRUE(std::equal(pcm.begin() + 13 * 4096, pcm.end(), clean.begin() + 13 * 4096))
                << input.what << " " << from;
        }
    }
}

// A frame lost where it stands (its payload overwritten), one position at a
// time: what the frames after it give against the clean decode. Plain AAC:
// the clean decode again from the second frame after it (the first starts
// from the concealment's silence). With SBR the concealed frame leaves the
// SBR tool going on from its last envelopes and noise levels, and the
// frames after it differ for longer (up to 14 frames in these streams)
// before they are the clean decode's again. With noise bands the lost
// frame draws no noise values, so every later noise band takes other values
// of the generator: never the same samples again, but each frame's level
// stays within 1 dB of the clean decode's.
struct LostFrameCase {
    const char* fixture;
    size_t sameFrom;  // frames after the lost one; 0: never the same again
};

const LostFrameCase kLostFrameCases[] = {
    {"lc44_stereo.aac", 2}, {"lc48_ms.aac", 2},      {"he_stereo22.aac", 15},
    {"he2_ps24.aac", 15},   {"he_random24.aac", 15}, {"lc44_pns.aac", 0},
};

void PrintTo(const LostFrameCase& c, std::ostream* os) {
    *os << c.fixture;
}

class AacLostFrame : public ::testing::TestWithParam<LostFrameCase> {};

TEST_P(AacLostFrame, WhatTheFramesAfterItGive) {
    const LostFrameCase& c = GetParam();
    auto clean = Repeated(ReadFixture(c.fixture), 3);
    auto pos = AdtsFrameOffsets(clean);
    const size_t frames = pos.size() - 1;
    ASSERT_GE(frames, 60u);
    Counted a = DecodeCounting(clean);
    ASSERT_EQ(a.damaged, 0);
    ASSERT_EQ(a.pcm.size() % frames, 0u);
    const size_t frame = a.pcm.size() / frames;  // stereo sample values
    auto same = [&](const Counted& b, size_t f) {
        return std::equal(b.pcm.begin() + (long)(f * frame),
                          b.pcm.begin() + (long)((f + 1) * frame),
                          a.pcm.begin() + (long)(f * frame));
    };
    for (size_t k = 6; k + 20 < frames; k += 7) {
        auto bad = clean;
        size_t h = pos[k] + ((bad[pos[k] + 1] & 1) ? 7 : 9);
        std::fill(bad.begin() + (long)h, bad.begin() + (long)pos[k + 1], 0xFF);
        Counted b = DecodeCounting(bad);
        EXPECT_EQ(b.damaged, 1) << "frame " << k;
        ASSERT_EQ(b.pcm.size(), a.pcm.size()) << "frame " << k;
        for (size_t f = 0; f < k; f++) ASSERT_TRUE(same(b, f)) << "frame " << f << " before " << k;
        if (c.sameFrom) {
            for (size_t f = k + c.sameFrom; f < frames; f++)
                ASSERT_TRUE(same(b, f)) << "frame " << f << " after " << k;
            continue;
        }
        const size_t pairs = frame / 2;
        size_t differing = 0;
        for (size_t f = k + 2; f < frames; f++) {
            differing += !same(b, f);
            EXPECT_NEAR(LevelDb(b.pcm, f * pairs, (f + 1) * pairs),
                        LevelDb(a.pcm, f * pairs, (f + 1) * pairs), 1.0)
                << "frame " << f << " after " << k;
        }
        EXPECT_GT(differing, 0u) << "the noise after frame " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AacLostFrame, ::testing::ValuesIn(kLostFrameCases));

}  // namespace

// A raw frame handed over short of its end asks for more input; handed
// over whole after that, it and the frames after it decode exactly as if
// it had come whole at once: the short attempt left no trace. Cuts from
// the frame's last bytes (where END and fill elements lie, after the
// channels were decoded) to its middle.
TEST(AacRawInput, AFrameThatWantedMoreDecodesAsIfWholeWhenItComes) {
    for (const char* name : {"lc44_stereo.aac", "lc48_51.aac"}) {
        std::vector<uint8_t> asc;
        auto frames = SplitAdts(ReadFixture(name), &asc);
        ASSERT_GT(frames.size(), 21u) << name;
        auto decode = [&](size_t retried, size_t cut) {
            AACDecConfigSource src = {asc.data(), (int32_t)asc.size(), 0, nullptr, 0};
            AACDecConfig cfg = {};
            EXPECT_EQ(AACDecGetConfig(0, &src, &cfg, 0, 0), 0);
            AACDecOutputFormat fmt = {2, (uint32_t)cfg.sampleRate};
            AACDecHandle* h = AACDecOpen(&cfg, &fmt);
            std::vector<int16_t> pcm;
            for (size_t f = 0; f < frames.size() && h; f++) {
                if (f == retried) {
                    std::vector<uint8_t> part(frames[f].begin(), frames[f].end() - (long)cut);
                    Decoded d = DecodeWith(h, part, 0, 1 << 16, 0, false);
                    EXPECT_EQ(d.lastStatus, AACDEC_MORE_INPUT) << name << " cut " << cut;
                    EXPECT_TRUE(d.pcm.empty());
                }
                Decoded d = DecodeWith(h, frames[f], 0, 1 << 16);
                pcm.insert(pcm.end(), d.pcm.begin(), d.pcm.end());
            }
            if (h) AACDecClose(h);
            AACDecFreeConfig(&cfg);
            return pcm;
        };
        auto whole = decode(frames.size(), 0);
        ASSERT_FALSE(whole.empty());
        for (size_t cut : {(size_t)1, (size_t)2, frames[20].size() / 2}) {
            auto retried = decode(20, cut);
            ASSERT_EQ(retried.size(), whole.size()) << name << " cut " << cut;
            EXPECT_TRUE(retried == whole) << name << " cut " << cut;
        }
    }
}

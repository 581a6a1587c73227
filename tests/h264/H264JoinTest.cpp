// A stream joined after its IDR picture: every picture from the join on is
// decoded, the ones predicted from references the decoder never had are not
// handed out when hiding is asked for, and from the next IDR, intra picture or
// recovery point on the pictures are those of the whole stream, bit-exact
// against the reference decoder.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "tests/h264/H264TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Unit {
    int type;
    Bytes bytes;  // with its start code
};

std::vector<Unit> SplitUnits(const Bytes& s) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 < s.size(); ++i)
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            starts.push_back(i > 0 && s[i - 1] == 0 ? i - 1 : i);
            i += 2;
        }
    std::vector<Unit> units;
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : s.size();
        Bytes b(s.begin() + long(starts[k]), s.begin() + long(end));
        const size_t header = b[2] == 1 ? 3 : 4;
        units.push_back({b[header] & 31, b});
    }
    return units;
}

// One entry per picture (the fixtures have one slice a picture): the units
// before its slice and the slice. Parameter sets of the first picture apart.
struct Stream {
    Bytes parameterSets;
    std::vector<Bytes> pictures;
};

Stream SplitPictures(const Bytes& data) {
    Stream st;
    Bytes pending;
    for (const Unit& u : SplitUnits(data)) {
        if ((u.type == 7 || u.type == 8) && st.pictures.empty())
            st.parameterSets.insert(st.parameterSets.end(), u.bytes.begin(), u.bytes.end());
        pending.insert(pending.end(), u.bytes.begin(), u.bytes.end());
        if (u.type == 1 || u.type == 5) {
            st.pictures.push_back(pending);
            pending.clear();
        }
    }
    return st;
}

struct JoinCase {
    const char* name;
    // Pictures where the stream can be joined, and how many pictures after
    // each are still wrong (a recovery point's count).
    std::map<int, int> startPoints;
};

class H264Join : public ::testing::TestWithParam<JoinCase> {};

// Index of the first picture shown when joining at `join`, or the picture
// count when none should be.
int FirstRight(const JoinCase& c, int join, int count) {
    for (const auto& [at, wrong] : c.startPoints)
        if (at >= join) return at + wrong;
    return count;
}

enum class Mode { Fresh, DropReferences };

// Pictures handed out per input picture index ("" when none).
std::vector<std::string> Join(const Stream& st, int join, Mode mode, bool hide) {
    H264DecContext* dec = H264DecCreate();
    const int32_t one = 1, h = hide ? 1 : 0;
    H264DecSetParam(dec, H264_PARAM_NO_DELAY, &one);
    H264DecSetParam(dec, H264_PARAM_HIDE_DAMAGED, &h);
    H264FrameDesc* desc = nullptr;
    H264DecGetParam(dec, H264_PARAM_FRAME_DESC, &desc);
    std::vector<std::string> shown(st.pictures.size());
    auto feed = [&](Bytes in, size_t index) {
        size_t at = 0;
        while (at < in.size()) {
            H264DecIO io{nullptr, 0, in.data() + at, uint32_t(in.size() - at), 0};
            const int32_t r = H264DecDecode(dec, &io);
            if (r == H264_PICTURE && index < shown.size()) shown[index] = PictureMd5(*desc);
            if (io.inSize == 0) break;
            at += io.inSize;
        }
    };
    feed(st.parameterSets, shown.size());
    for (size_t i = 0; i < st.pictures.size(); ++i) {
        if (int(i) < join && mode == Mode::Fresh) continue;
        if (int(i) == join && mode == Mode::DropReferences) {
            EXPECT_EQ(H264DecSetParam(dec, H264_PARAM_DROP_REFERENCES, nullptr), 0);
        }
        feed(st.pictures[i], i);
        if (int(i) < join) shown[i].clear();
    }
    H264DecDestroy(dec);
    return shown;
}

TEST_P(H264Join, PicturesFromTheJoinAreRightOrHidden) {
    const JoinCase& c = GetParam();
    const Stream st = SplitPictures(ReadFixture(std::string(c.name) + ".264"));
    const auto expected = ReadLines(std::string(c.name) + ".md5");
    ASSERT_EQ(st.pictures.size(), expected.size());
    const int count = int(expected.size());
    for (Mode mode : {Mode::Fresh, Mode::DropReferences}) {
        for (int join = 1; join < count; ++join) {
            SCOPED_TRACE("join at " + std::to_string(join) +
                         (mode == Mode::Fresh ? " (fresh decoder)" : " (references dropped)"));
            const int right = FirstRight(c, join, count);
            const auto hidden = Join(st, join, mode, true);
            int first = count;
            for (int i = join; i < count; ++i) {
                if (hidden[i].empty()) continue;
                if (first == count) first = i;
                EXPECT_EQ(hidden[i], expected[i]) << "picture " << i << " shown wrong";
            }
            EXPECT_EQ(first, right);
            // Shown all the same: every picture comes out, and from the
            // recovery on they are right.
            const auto all = Join(st, join, mode, false);
            for (int i = join; i < count; ++i) {
                EXPECT_FALSE(all[i].empty()) << "picture " << i;
                if (i >= right) {
                    EXPECT_EQ(all[i], expected[i]) << "picture " << i;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Refresh, H264Join,
                         ::testing::Values(
                             // One IDR picture, then intra refresh announced by recovery points.
                             JoinCase{"p_intra_refresh", {{0, 0}, {25, 8}, {50, 8}}},
                             // One IDR picture, then a scene cut coded as an I picture.
                             JoinCase{"p_intra_cut", {{0, 0}, {50, 0}}}),
                         [](const ::testing::TestParamInfo<JoinCase>& info) {
                             return std::string(info.param.name);
                         });

// A recovery-point SEI message: `count`, declared as `size` bytes (0: its
// own size), after the messages in `before`.
Bytes RecoverySei(uint32_t count, int size, const Bytes& before = {}) {
    BitWriter payload;
    payload.Ue(count);
    payload.Put(0, 4);  // exact match, broken link, changing slice group
    while (payload.BitCount() % 8) payload.PutBit(0);
    BitWriter w;
    for (uint8_t b : before) w.Put(b, 8);
    w.Put(6, 8);
    w.Put(uint32_t(size ? size : int(payload.Bytes().size())), 8);
    for (uint8_t b : payload.Bytes()) w.Put(b, 8);
    w.Trailing();
    return MakeNal(0, 6, w.Bytes());
}

// SEI messages from outside: only a well-formed recovery point counts, and
// nothing in them is read past the unit. A count must name a frame_num
// (under MaxFrameNum), and a recovery awaited is not moved further by later
// recovery points (an encoder may repeat one before every picture).
TEST(H264JoinSei, OnlyWellFormedRecoveryPointsCount) {
    const Stream st = SplitPictures(ReadFixture("p_intra_refresh.264"));
    const int join = 30;                   // the stream's own next recovery is right at picture 58
    constexpr uint32_t kMaxFrameNum = 16;  // log2_max_frame_num 4 in the fixture
    struct Case {
        const char* what;
        Bytes sei;
        int firstShown;
        Bytes later = {};  // before every picture after the join's
    };
    const Case cases[] = {
        {"recovery now", RecoverySei(0, 0), join},
        {"after another message", RecoverySei(0, 0, {5, 2, 0xAA, 0xBB}), join},
        {"a count past any frame_num", RecoverySei(65536, 0), 58},
        {"a count of MaxFrameNum", RecoverySei(kMaxFrameNum, 0), 58},
        {"a count past MaxFrameNum", RecoverySei(kMaxFrameNum + 3, 0), 58},
        {"the largest count", RecoverySei(65535, 0), 58},
        {"a size past the unit", RecoverySei(0, 64), 58},
        {"a type without end", MakeNal(0, 6, {0xFF, 0xFF, 0xFF, 0xFF, 0x80}), 58},
        {"a size without end", MakeNal(0, 6, {6, 0xFF, 0xFF, 0xFF, 0x80}), 58},
        {"repeated before every picture", RecoverySei(8, 0), join + 8, RecoverySei(8, 0)},
        {"a later one naming a sooner picture", RecoverySei(8, 0), join + 1, RecoverySei(0, 0)},
        {"repeated, out of range", RecoverySei(kMaxFrameNum, 0), 58, RecoverySei(kMaxFrameNum, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        H264DecContext* dec = H264DecCreate();
        const int32_t one = 1;
        H264DecSetParam(dec, H264_PARAM_NO_DELAY, &one);
        H264DecSetParam(dec, H264_PARAM_HIDE_DAMAGED, &one);
        H264FrameDesc* desc = nullptr;
        H264DecGetParam(dec, H264_PARAM_FRAME_DESC, &desc);
        Bytes in = st.parameterSets;
        in.insert(in.end(), c.sei.begin(), c.sei.end());
        int first = -1;
        for (size_t i = join; i < st.pictures.size() && first < 0; ++i) {
            if (int(i) > join) in.insert(in.end(), c.later.begin(), c.later.end());
            in.insert(in.end(), st.pictures[i].begin(), st.pictures[i].end());
            size_t at = 0;
            while (at < in.size()) {
                H264DecIO io{nullptr, 0, in.data() + at, uint32_t(in.size() - at), 0};
                if (H264DecDecode(dec, &io) == H264_PICTURE && first < 0) first = int(i);
                if (io.inSize == 0) break;
                at += io.inSize;
            }
            in.clear();
        }
        EXPECT_EQ(first, c.firstShown);
        H264DecDestroy(dec);
    }
}

}  // namespace

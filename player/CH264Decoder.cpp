/*
 * Checks H.264 packets and passes them to the H264Dec codec, turning its statuses into the
 * player's result codes. Init makes the codec on the first Decode, SetConfig or GetConfig; Reset
 * does not make one. Decode copies no picture out: the caller works from the frame descriptor that
 * GetConfig hands out. Two flags steer Decode for the life of the object: m_firstPacket asks for
 * one profile check, and m_refused turns away every packet after a refusal.
 */
#include "player/CH264Decoder.h"

#include "platform/foundation/Log.h"
#include "player/PlayerTypes.h"

namespace {

constexpr uint8_t kBaselineProfile = 66;
constexpr int32_t kBenchmarkKey = 5;

enum : int32_t {
    ERR_CONSUMED = 0x5002,
    ERR_FLUSH = 0x5005,
    ERR_NOT_BASELINE = 0x5008,
    ERR_CONFIG_PROFILE = 0x500b,
    ERR_QUERY = 0x5401,
    ERR_CREATE = 0x5402,
};

// profile_idc follows a 4- or 3-byte start code and the NAL header.
bool LooksBaseline(const uint8_t* data, int32_t length) {
    // After a 3-byte start code the bytes run 00 00 01 67 42, so profile_idc (0x42 is 66) is
    // data[4]; a 4-byte code moves it to data[5]. Either position is accepted without looking at
    // the start code itself, and the length check keeps both reads inside the packet.
    return length >= 6 && (data[4] == kBaselineProfile || data[5] == kBaselineProfile);
}

}  // namespace

IMediaDecoder* CreateH264Decoder() {
    return new CH264Decoder;
}

CH264Decoder::~CH264Decoder() {
    if (m_handle) H264DecDestroy(m_handle);
}

// Does nothing once the codec exists. If a parameter cannot be set, the new codec is destroyed, so
// m_handle never holds one without the size limit, and the next call tries again from the start.
int32_t CH264Decoder::Init() {
    if (m_handle) return 0;
    m_handle = H264DecCreate();
    if (!m_handle) return ERR_CREATE;
    int32_t noDelay = 1;
    // No half-decoded picture of a show joined after its IDR picture.
    int32_t hideDamaged = 1;
    int32_t maxMbs = kMaxPictureMbs;
    if (H264DecSetParam(m_handle, H264_PARAM_NO_DELAY, &noDelay) != 0 ||
        H264DecSetParam(m_handle, H264_PARAM_HIDE_DAMAGED, &hideDamaged) != 0 ||
        H264DecSetParam(m_handle, H264_PARAM_MAX_MBS, &maxMbs) != 0) {
        H264DecDestroy(m_handle);
        m_handle = nullptr;
        return ERR_CREATE;
    }
    H264DecGetParam(m_handle, H264_PARAM_FRAME_DESC, &m_desc);
    return 0;
}

int32_t CH264Decoder::Decode(uint8_t* input, int32_t inputLength, int32_t* used, uint8_t*, int32_t,
                             int32_t* produced) {
    if (!input || inputLength < 0 || m_refused) return PLAYER_ERR_NULL;
    int32_t result = Init();
    if (result != 0) return result;
    // A first packet under 6 bytes or of another profile sets m_refused, which nothing in this
    // class clears, Reset included.
    if (m_firstPacket) {
        if (!LooksBaseline(input, inputLength)) {
            m_refused = 1;
            return ERR_NOT_BASELINE;
        }
        m_firstPacket = 0;
    }
    H264DecIO io{nullptr, 0, input, static_cast<uint32_t>(inputLength), 0};
    bool timed = m_benchmark.IsEnabled();
    if (timed) m_benchmark.Begin(kBenchmarkKey);
    int32_t status = H264DecDecode(m_handle, &io);
    if (timed) m_benchmark.End(kBenchmarkKey, 1);
    // With more bytes consumed than were given, the count is no use for stepping through the
    // input, so the codec is not called again.
    if (io.inSize > static_cast<uint32_t>(inputLength)) {
        m_refused = 1;
        return ERR_CONSUMED;
    }
    if (used) *used = static_cast<int32_t>(io.inSize);
    if (produced) *produced = static_cast<int32_t>(io.outCapacity);
    if (status == H264_OK || status == H264_PICTURE) return 0;
    // Parameter sets alone, before the first slice, are not a failure.
    if (status == H264_ERR_NOT_READY) return 0;
    if (status == H264_ERR_MEMORY) WarnIfRefusedForSize();
    return status;
}

// Only the last size is remembered, so the same size warns once in a row. A size of 0 x 0 equals
// the initial m_warnedSize and gives no line.
void CH264Decoder::WarnIfRefusedForSize() {
    int32_t size[2] = {0, 0};
    if (H264DecGetParam(m_handle, H264_PARAM_REFUSED_SIZE, size) != 0) return;
    if (size[0] == m_warnedSize[0] && size[1] == m_warnedSize[1]) return;
    m_warnedSize[0] = size[0];
    m_warnedSize[1] = size[1];
    plat::Logf(plat::LogLevel::Warning, "player",
               "The stream's pictures are not shown: %d x %d is larger than 1080p (%d macroblocks)",
               size[0], size[1], kMaxPictureMbs);
}

int32_t CH264Decoder::SetConfig(int32_t id, void* value) {
    int32_t result = Init();
    if (result != 0) return result;
    // The record is only checked; its bytes are not passed to the codec here.
    if (id == PARAM_H264_CONFIG) {
        // {data, reserved, non-zero word, size, 1}
        struct Record {
            const uint8_t* data;
            int32_t reserved;
            int32_t flag;
            int32_t size;
            int32_t one;
        };
        auto* record = static_cast<const Record*>(value);
        if (!record || record->flag == 0 || record->one != 1) return PLAYER_ERR_NULL;
        if (!record->data || !LooksBaseline(record->data, record->size)) return ERR_CONFIG_PROFILE;
        return 0;
    }
    if (id == PARAM_H264_DROP_REFERENCES)
        return H264DecSetParam(m_handle, H264_PARAM_DROP_REFERENCES, nullptr) == 0 ? 0 : ERR_QUERY;
    if (id == PARAM_BENCHMARK && value) m_benchmark.Configure(static_cast<const int32_t*>(value));
    // Other ids succeed without effect. CNetSource::CreateDecoders relies on this when it passes
    // PARAM_VIDEO_FORMAT.
    return 0;
}

int32_t CH264Decoder::GetConfig(int32_t id, void* value) {
    int32_t result = Init();
    if (result != 0) return result;
    if (!value) return ERR_QUERY;
    if (id == PARAM_FRAME_DESC) {
        H264FrameDesc* desc = nullptr;
        auto** out = static_cast<H264FrameDesc**>(value);
        if (H264DecGetParam(m_handle, H264_PARAM_FRAME_DESC, &desc) != 0 || !desc) {
            *out = nullptr;
            return ERR_QUERY;
        }
        m_desc = desc;
        *out = desc;
        return 0;
    }
    if (id == PARAM_VIDEO_FORMAT) {
        int32_t size[2] = {0, 0};
        if (H264DecGetParam(m_handle, H264_PARAM_SIZE, size) != 0) return ERR_QUERY;
        auto* info = static_cast<VideoStreamInfo*>(value);
        info->fourcc = FOURCC_H264;
        info->width = size[0];
        info->height = size[1];
        return 0;
    }
    // The value needs room for three words. The result is 2 until a timed Decode has claimed the
    // slot.
    if (id == PARAM_DECODER_STAT)
        return m_benchmark.GetStat(kBenchmarkKey, 0, static_cast<uint32_t*>(value));
    return ERR_QUERY;
}

int32_t CH264Decoder::Reset() {
    if (!m_handle) return 0;
    return H264DecSetParam(m_handle, H264_PARAM_FLUSH, nullptr) == 0 ? 0 : ERR_FLUSH;
}

int32_t CH264Decoder::GetType(uint32_t* fourcc) {
    if (fourcc) *fourcc = FOURCC_H264;
    return 0;
}

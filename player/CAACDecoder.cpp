/*
 * Feeds AAC packets one at a time to a codec handle and hands back the PCM, behind the player's
 * decoder interface. SetConfig has to come first: it allocates the two codec structs and fills
 * them from config bytes, from a probe of a memory block, or from plain format values. The handle
 * is opened lazily by the next Decode, so replacing the configuration only closes it. The caller
 * advances by the reported used count and presents the remainder of a packet again while output is
 * pending.
 */
#include "player/CAACDecoder.h"

#include "platform/media/PlatMem.h"
#include "platform/media/PlatStream.h"
#include "player/PlayerTypes.h"

namespace {

enum : int32_t {
    ERR_NO_CONFIG = 5,
    ERR_NO_MEMORY = 7,
    ERR_CODEC = 8,
    ERR_NO_STREAM = 0x100,
    ERR_STATUS_6 = 0x5002,
    ERR_STATUS_OTHER = 0x5009,
};

}  // namespace

IMediaDecoder* CreateAACDecoder() {
    return new CAACDecoder;
}

// The handle was opened on both structs, so it closes before they go. AACDecFreeConfig releases
// only what the config holds; the struct itself is freed separately.
CAACDecoder::~CAACDecoder() {
    CloseCodec();
    if (m_config) {
        AACDecFreeConfig(m_config);
        PlatMemFree(nullptr, m_config);
    }
    PlatMemFree(nullptr, m_format);
}

void CAACDecoder::CloseCodec() {
    if (m_handle) AACDecClose(m_handle);
    m_handle = nullptr;
    m_restIsPadding = false;
}

// Both structs exist or neither does: a half-failed allocation is undone, so a later call starts
// afresh.
int32_t CAACDecoder::Allocate() {
    if (m_config && m_format) return 0;
    m_config = static_cast<AACDecConfig*>(PlatMemAlloc(nullptr, sizeof(AACDecConfig)));
    m_format = static_cast<AACDecOutputFormat*>(PlatMemAlloc(nullptr, sizeof(AACDecOutputFormat)));
    if (!m_config || !m_format) {
        PlatMemFree(nullptr, m_config);
        PlatMemFree(nullptr, m_format);
        m_config = nullptr;
        m_format = nullptr;
        return ERR_NO_MEMORY;
    }
    PlatMemSet(m_config, 0, sizeof(AACDecConfig));
    PlatMemSet(m_format, 0, sizeof(AACDecOutputFormat));
    m_config->objectType = 2;
    m_config->headerType = AACDEC_RAW;
    return 0;
}

int32_t CAACDecoder::Open() {
    if (m_handle) return 0;
    if (!m_config || !m_format) return ERR_NO_CONFIG;
    m_handle = AACDecOpen(m_config, m_format);
    return m_handle ? 0 : ERR_CODEC;
}

int32_t CAACDecoder::Decode(uint8_t* input, int32_t inputLength, int32_t* used, uint8_t* output,
                            int32_t capacity, int32_t* produced) {
    // A bad argument leaves the out parameters untouched; past this point they are zeroed, so a
    // failed open reports nothing used or produced.
    if (!input || !used || !output || !produced || inputLength < 1 || capacity <= 8)
        return PLAYER_ERR_NULL;
    *used = 0;
    *produced = 0;
    int32_t result = Open();
    if (result != 0) return result;
    // The size offered is rounded down to a multiple of 8: a capacity of 4099 becomes 4096.
    AACDecBuffer out{output, capacity & ~7, 0};
    int frames = 0;
    int status;
    if (m_restIsPadding) {
        // This packet's frame was decoded by the last call; what is left of
        // it is padding. Its output still pending comes first.
        uint8_t none = 0;
        AACDecBuffer in{&none, 0, 0};
        status = AACDecDecode(m_handle, &in, &out, &frames);
        *produced = out.used;
        // Still more output pending: nothing is reported as used, so the caller returns with the
        // same bytes and the flag stays set.
        if (status == AACDEC_OUTPUT_FULL) return 0;
        m_restIsPadding = false;
        *used = inputLength;
        return 0;
    }
    AACDecBuffer in{input, inputLength, 0};
    status = AACDecDecode(m_handle, &in, &out, &frames);
    if (status == AACDEC_MORE_INPUT && in.used == 0) {
        // A packet holds one whole frame: one that wants more than the
        // packet is damaged. Its time is filled, after any output from
        // before, so sound and picture stay together.
        AACDecBuffer rest{output + out.used, out.size - out.used, 0};
        status = AACDecConceal(m_handle, &rest, &frames);
        out.used += rest.used;
        // Not concealed yet (output from before still pending): the packet
        // comes again.
        in.used = status == AACDEC_CONCEAL_LATER ? 0 : inputLength;
    }
    *used = in.used;
    *produced = out.used;
    // Say 390 bytes of a 400-byte packet were read. If output is full, 390 is reported and the
    // last 10 come back, to be swallowed once the output is drained. Otherwise all 400 are
    // reported now, so the tail is never decoded as a new frame.
    if (in.used > 0 && in.used < inputLength) {
        if (status == AACDEC_OUTPUT_FULL)
            m_restIsPadding = true;
        else
            *used = inputLength;
    }
    // Zero does not promise sound: these statuses let playback go on, and the caller has to look
    // at the used and produced counts.
    switch (status) {
        case AACDEC_DONE:
        case AACDEC_OUTPUT_FULL:
        case AACDEC_NO_HEADER:
        case AACDEC_UNSUPPORTED:
        case AACDEC_MORE_INPUT:
        case AACDEC_CONCEAL_LATER:
            return 0;
        case AACDEC_ERROR:
            return ERR_STATUS_6;
        default:
            return ERR_STATUS_OTHER;
    }
}

int32_t CAACDecoder::SetConfig(int32_t id, void* value) {
    int32_t result = Allocate();
    if (result != 0) return result;
    if (id == PARAM_AAC_CONFIG) {
        auto* param = static_cast<const AacConfigParam*>(value);
        if (!param) return PLAYER_ERR_NULL;
        if (param->data && param->size > 0) {
            std::vector<uint8_t> bytes(param->data, param->data + param->size);
            // The same bytes again keep the open codec and its state, so a repeated configuration
            // does not interrupt decoding.
            if (bytes == m_configBytes && m_config->asc) return 0;
            AACDecConfigSource source{param->data, param->size, 0, param->address, param->length};
            AACDecConfig fresh{};
            // Parsing goes into a local struct, so a failure leaves the current configuration and
            // handle working.
            if (AACDecGetConfig(0, &source, &fresh, 0, 0) != 0) {
                AACDecFreeConfig(&fresh);
                return ERR_CODEC;
            }
            // The codec copied what it needed at open; it is opened again
            // with the new configuration by the next packet.
            CloseCodec();
            // The old contents are released before the struct copy takes over what the new one
            // holds; that is why the local is not freed on success.
            AACDecFreeConfig(m_config);
            *m_config = fresh;
            m_configBytes = std::move(bytes);
        } else {
            if (!param->address || param->length <= 0) return ERR_CODEC;
            PlatStream* stream = PlatStreamOpenMem(param->address, param->length);
            if (!stream) return ERR_NO_STREAM;
            AACDecConfig fresh{};
            int probe = AACDecGetConfig(1, stream, &fresh, 1, 0);
            PlatStreamClose(stream);
            if (probe != 0) {
                AACDecFreeConfig(&fresh);
                return ERR_CODEC;
            }
            CloseCodec();
            AACDecFreeConfig(m_config);
            *m_config = fresh;
            // With no bytes remembered, a later explicit configuration cannot match and is always
            // parsed.
            m_configBytes.clear();
        }
        m_format->channels = static_cast<uint32_t>(m_config->channels);
        m_format->sampleRate = static_cast<uint32_t>(m_config->sampleRate);
        return 0;
    }
    if (id == PARAM_AUDIO_FORMAT) {
        auto* info = static_cast<const AudioStreamInfo*>(value);
        if (!info) return PLAYER_ERR_NULL;
        m_config->sampleRate = info->sampleRate;
        m_config->channels = info->channels;
        m_headerSize = info->headerSize;
        m_format->channels = static_cast<uint32_t>(info->channels);
        m_format->sampleRate = static_cast<uint32_t>(info->sampleRate);
        return 0;
    }
    if (id == PARAM_BENCHMARK) return 0;
    return PLAYER_ERR_NULL;
}

int32_t CAACDecoder::GetConfig(int32_t id, void* value) {
    if (id == PARAM_AUDIO_FORMAT) {
        auto* info = static_cast<AudioStreamInfo*>(value);
        if (!info || !m_config || !m_format) return PLAYER_ERR_NULL;
        info->sampleRate = m_config->sampleRate;
        info->channels = static_cast<int32_t>(m_format->channels);
        return 0;
    }
    if (id == PARAM_DECODER_STAT) return 0;
    return PLAYER_ERR_UNSUPPORTED;
}

int32_t CAACDecoder::Reset() {
    // The caller may go on with a different packet after a reset. With the flag left set, Decode
    // would report that packet as used without decoding it.
    m_restIsPadding = false;
    if (!m_handle) return 0;
    return AACDecReset(m_handle) == 0 ? 0 : ERR_CODEC;
}

int32_t CAACDecoder::GetType(uint32_t* fourcc) {
    if (fourcc) *fourcc = FOURCC_AAC;
    return 0;
}

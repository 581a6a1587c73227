/*
 * Plays sound by answering the audio layer's requests for data. MakeLayer creates the layer with
 * OnBuffer as its callback, and each call of it runs FillBuffer, which takes leftover PCM first,
 * then pulls from the source, then falls back to silence. Every byte handed over is also entered
 * in m_positions, so GetPosition can turn the layer's count of heard bytes into stream time. The
 * control methods share m_opMutex; FillBuffer does not take it, because Pause holds it while a
 * fill in progress ends.
 */
#include "player/CMediaPlatAudioOutput.h"

#include <cstring>

#include "player/CNetSourceMgr.h"

namespace {

constexpr int32_t kErrStop = 0x7038;
constexpr int32_t kErrVolume = 0x7035;

}  // namespace

CMediaAudioOutput* CreatePlatAudioOutput() {
    return new CMediaPlatAudioOutput;
}

CMediaPlatAudioOutput::~CMediaPlatAudioOutput() {
    if (m_state != NotInitialized) Uninitialize();
}

int32_t CMediaPlatAudioOutput::MakeLayer(const AudioStreamInfo& info) {
    m_output[0] = 1;
    m_output[1] = info.channels;
    m_output[2] = info.bitsPerSample;
    m_output[3] = info.reserved1;
    m_output[4] = info.sampleRate;
    PlatAudioFormat format{1, info.channels, info.bitsPerSample == 16 ? 2 : 1, 0, info.sampleRate};
    // One buffer holds 1024 samples per channel: 16-bit stereo gives 2 * 2 * 1024 = 4096 bytes,
    // about 23 ms at 44100 Hz. No channels or fewer than 8 bits give 0 and are refused.
    int32_t bytes = info.channels * (info.bitsPerSample / 8) * 1024;
    if (bytes <= 0) return AUDIO_ERR_NO_OUTPUT;
    m_layer = PlatAudioOutCreate(&format, static_cast<uint32_t>(bytes), &OnBuffer, this);
    if (!m_layer) return AUDIO_ERR_NO_OUTPUT;
    m_bufferSize = static_cast<uint32_t>(bytes);
    // Unsigned 8-bit PCM has its middle at 0x80; 16-bit PCM is signed and rests at 0.
    m_silence.assign(static_cast<size_t>(bytes), info.bitsPerSample == 8 ? 0x80 : 0);
    m_pending.clear();
    // A new layer counts its bytes from 0.
    m_positions.Reset(
        static_cast<uint32_t>(info.channels * (info.bitsPerSample / 8) * info.sampleRate));
    return 0;
}

int32_t CMediaPlatAudioOutput::Initialize(const AudioStreamInfo* info, CNetSourceMgr* source,
                                          CMediaClock* clock) {
    std::lock_guard<std::recursive_mutex> lock(m_opMutex);
    if (!info || !source) return PLAYER_ERR_NULL;
    m_source = source;
    m_clock = clock;
    m_input = *info;
    int32_t result = MakeLayer(m_input);
    if (result != 0) return result;
    m_state = Initialized;
    return 0;
}

int32_t CMediaPlatAudioOutput::OnBuffer(uint8_t* data, uint32_t* length, int32_t kind, void* self) {
    if (kind != 1 || !self) return 0;
    return static_cast<CMediaPlatAudioOutput*>(self)->FillBuffer(data, length);
}

uint32_t CMediaPlatAudioOutput::BytesToMs(uint32_t bytes) const {
    uint64_t perSecond = static_cast<uint64_t>(m_input.channels) * (m_input.bitsPerSample / 8) *
                         static_cast<uint64_t>(m_input.sampleRate);
    // The product is taken in 64 bits, since 32 bits would overflow above 4294967 bytes. The
    // result is rounded down: 4096 bytes at 176400 a second give 23. An unset format gives 0
    // instead of a division by zero.
    return perSecond ? static_cast<uint32_t>(bytes * 1000ull / perSecond) : 0;
}

int32_t CMediaPlatAudioOutput::FillBuffer(uint8_t* data, uint32_t* length) {
    // On entry the length is the room in the buffer, on return the bytes written.
    uint32_t capacity = *length;
    uint32_t written = 0;
    // Left over from the last pull first.
    if (!m_pending.empty()) {
        written = static_cast<uint32_t>(m_pending.size()) < capacity
                      ? static_cast<uint32_t>(m_pending.size())
                      : capacity;
        std::memcpy(data, m_pending.data(), written);
        m_pending.erase(m_pending.begin(), m_pending.begin() + written);
        m_positions.AppendSound(written, m_pendingMs);
        m_pendingMs += BytesToMs(written);
        if (written == capacity) {
            *length = written;
            return 0;
        }
    }
    uint8_t* pcm = nullptr;
    int32_t n = 0;
    uint32_t timestamp = 0;
    int32_t result = m_source->PullAudio(&pcm, &n, &timestamp);
    if (result != 0 || n <= 0) {
        if (result != 0)
            PlayerPrintf("[=ERR =]AudioOutput: fail(code %ld)...................",
                         static_cast<long>(result));
        // Leftover sound goes out as a short buffer, without silence added behind it.
        if (written > 0) {
            *length = written;
            return 0;
        }
        // Silence keeps the rotation going; the clock waits through it.
        uint32_t take = static_cast<uint32_t>(m_silence.size()) < capacity
                            ? static_cast<uint32_t>(m_silence.size())
                            : capacity;
        std::memcpy(data, m_silence.data(), take);
        m_positions.AppendSilence(take);
        *length = take;
        return 0;
    }
    uint32_t room = capacity - written;
    uint32_t take = static_cast<uint32_t>(n) < room ? static_cast<uint32_t>(n) : room;
    std::memcpy(data + written, pcm, take);
    m_positions.AppendSound(take, timestamp);
    // The leftover from before is used up by now, so assigning loses nothing. With 4096 bytes of
    // room, 1000 written from the leftover and 4096 pulled, 3096 are taken and 1000 wait, stamped
    // 17 ms after the pull's time (16-bit stereo at 44100 Hz).
    if (static_cast<uint32_t>(n) > take) {
        m_pending.assign(pcm + take, pcm + n);
        m_pendingMs = timestamp + BytesToMs(take);
    }
    *length = written + take;
    return 0;
}

int32_t CMediaPlatAudioOutput::GetPosition(uint32_t* ms) {
    if (!ms) return PLAYER_ERR_NULL;
    std::lock_guard<std::recursive_mutex> lock(m_opMutex);
    PlatAudioOut* layer = m_layer;
    if (!layer || (m_state != Playing && m_state != Paused)) return PLAYER_ERR_STATE;
    // Position gives no time while no sound has been heard, which is reported as a state error.
    return m_positions.Position(PlatAudioOutBytesHeard(layer), ms) ? 0 : PLAYER_ERR_STATE;
}

int32_t CMediaPlatAudioOutput::Start() {
    std::lock_guard<std::recursive_mutex> lock(m_opMutex);
    if (m_state == NotInitialized) return AUDIO_ERR_NO_OUTPUT;
    if (m_state == Playing) return 0;
    AudioStreamInfo real{};
    if (m_source && m_source->GetParam(PARAM_AUDIO_INFO, &real) == 0 && real.channels > 0 &&
        (real.sampleRate != m_input.sampleRate || real.channels != m_input.channels ||
         real.bitsPerSample != m_input.bitsPerSample)) {
        // The stream's own format is known now: play it at its own rate.
        PlatAudioOut* old = m_layer;
        // The pointer is cleared before the layer is destroyed, so Layer() does not hand out one
        // that is going away.
        m_layer = nullptr;
        PlatAudioOutDestroy(old);
        // The earlier format is kept so that the layer can be made again with it if the real one
        // is refused.
        AudioStreamInfo previous = m_input;
        m_input = real;
        if (MakeLayer(m_input) != 0) {
            m_input = previous;
            if (MakeLayer(m_input) != 0) return AUDIO_ERR_NO_OUTPUT;
        }
    }
    PlatAudioOutStart(m_layer);
    m_state = Playing;
    return 0;
}

int32_t CMediaPlatAudioOutput::Pause() {
    std::lock_guard<std::recursive_mutex> lock(m_opMutex);
    if (m_state == Paused) return 0;
    if (!m_layer) return 0;
    // The layer runs one fill at a time, so a fill in progress ends first.
    int32_t result = PlatAudioOutPause(m_layer);
    // The state becomes Paused even when the layer reports an error; the error is passed on to the
    // caller.
    m_state = Paused;
    return result;
}

int32_t CMediaPlatAudioOutput::Stop() {
    std::lock_guard<std::recursive_mutex> lock(m_opMutex);
    PlayerPrintf("ENTER CMediaPlatAudioOutput::Stop");
    if (m_state == Initialized || m_state == Stopped || m_state == NotInitialized) return 0;
    if (PlatAudioOutStop(m_layer) != 0) return kErrStop;
    m_state = Stopped;
    PlayerPrintf("[=MSG =]AudioOutput: Audio stop!");
    return 0;
}

int32_t CMediaPlatAudioOutput::Uninitialize() {
    std::lock_guard<std::recursive_mutex> lock(m_opMutex);
    if (m_state == NotInitialized) return PLAYER_ERR_STATE;
    // Stop takes m_opMutex again, which the recursive mutex allows. Its result is not used: the
    // layer is destroyed either way.
    Stop();
    PlayerPrintf("CMediaPlatAudioOutput::Uninitialize()................1");
    PlatAudioOutDestroy(m_layer);
    m_layer = nullptr;
    PlayerPrintf("CMediaPlatAudioOutput::Uninitialize()................2");
    m_state = NotInitialized;
    m_silence.clear();
    m_pending.clear();
    return 0;
}

int32_t CMediaPlatAudioOutput::SetVolume(float volume) {
    std::lock_guard<std::recursive_mutex> lock(m_opMutex);
    if (m_layer) PlatAudioOutSetVolume(m_layer, volume);
    return 0;
}

int32_t CMediaPlatAudioOutput::GetVolume(float* volume) {
    std::lock_guard<std::recursive_mutex> lock(m_opMutex);
    if (!volume) return PLAYER_ERR_NULL;
    if (!m_layer) return 0;
    return PlatAudioOutGetVolume(m_layer, volume) == 0 ? 0 : kErrVolume;
}

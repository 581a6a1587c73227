// Compressed sound files decoded whole through libmpg123.

#include <mpg123.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/foundation/Log.h"
#include "sound/SfxAudioLoaders.h"

namespace {

// Deleter for the handle's unique_ptr, so the early returns in the loader below need no cleanup of
// their own. Close comes first because it ends the open track, and delete then frees the handle
// itself.
struct HandleCloser {
    void operator()(mpg123_handle* h) const {
        mpg123_close(h);
        mpg123_delete(h);
    }
};

// Returns false so that a caller can log the reason and leave in one statement.
bool Fail(const std::string& path, const char* why) {
    plat::Logf(plat::LogLevel::Warning, "sound", "cannot decode %s: %s", path.c_str(), why);
    return false;
}

}  // namespace

// On failure out holds no samples: it is reset here, and the failures inside the read loop reset
// it again.
bool SfxLoadDecodedFileData(const std::string& path, SfxAudioData& out) {
    out = SfxAudioData{};
    static std::once_flag once;
    // mpg123_init has to run before the first handle is made, and call_once keeps concurrent first
    // loads from running it twice.
    std::call_once(once, [] { mpg123_init(); });

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> probe(std::fopen(path.c_str(), "rb"),
                                                          &std::fclose);
    if (!probe) return Fail(path, "cannot open");
    // The size comes from seeking to the end. ftell gives -1 on error, which the test for fileSize
    // <= 0 also catches.
    std::fseek(probe.get(), 0, SEEK_END);
    const long fileSize = std::ftell(probe.get());
    probe.reset();
    if (fileSize <= 0) return Fail(path, "empty");
    if (static_cast<std::uint64_t>(fileSize) > kSfxMaxSoundFileBytes)
        return Fail(path, "too large");

    int err = MPG123_OK;
    std::unique_ptr<mpg123_handle, HandleCloser> h(mpg123_new(nullptr, &err));
    if (!h) return Fail(path, "no decoder");
    mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Output stays at the file's own rate and channel count, 16-bit signed.
    mpg123_format_none(h.get());
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    // With the format table emptied, only what is added here may come out: each rate mpg123
    // supports, mono or stereo, in 16-bit samples.
    for (std::size_t i = 0; i < rateCount; ++i) {
        mpg123_format(h.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    if (mpg123_open(h.get(), path.c_str()) != MPG123_OK) return Fail(path, "not a decodable file");
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(h.get(), &rate, &channels, &encoding) != MPG123_OK)
        return Fail(path, "no audio frames");
    if (channels < 1 || channels > 2 || encoding != MPG123_ENC_SIGNED_16 || rate <= 0) {
        return Fail(path, "unsupported layout");
    }
    // Narrows the table to the format just found, so the samples gathered below share one rate and
    // channel count.
    mpg123_format_none(h.get());
    mpg123_format(h.get(), rate, channels, MPG123_ENC_SIGNED_16);

    // Two bytes per channel: 2 for mono, 4 for stereo.
    const std::size_t frameBytes = 2 * static_cast<std::size_t>(channels);
    // The scanned length only sizes the reservation. If it is unknown or over the limit, the
    // vector grows as it goes and the loop still enforces the cap.
    if (mpg123_scan(h.get()) == MPG123_OK) {
        const off_t frames = mpg123_length(h.get());
        if (frames > 0 && static_cast<std::uint64_t>(frames) * frameBytes <= kSfxMaxDecodedBytes) {
            out.samples.reserve(static_cast<std::size_t>(frames) * frameBytes);
        }
    }
    unsigned char chunk[16384];
    for (;;) {
        std::size_t done = 0;
        err = mpg123_read(h.get(), chunk, sizeof chunk, &done);
        // Tested before the insert, so samples never grows past the limit.
        if (out.samples.size() + done > kSfxMaxDecodedBytes) {
            out = SfxAudioData{};
            return Fail(path, "decodes to too many samples");
        }
        // Append before looking at err, because the call that reports the end may also deliver
        // bytes.
        out.samples.insert(out.samples.end(), chunk, chunk + done);
        if (err == MPG123_DONE) break;
        if (err == MPG123_NEW_FORMAT) continue;  // same format, fixed above
        if (err != MPG123_OK) {
            out = SfxAudioData{};
            return Fail(path, mpg123_strerror(h.get()));
        }
    }
    // Drops a trailing partial frame: 10 bytes of stereo become 10 - 10 % 4 = 8.
    out.samples.resize(out.samples.size() - out.samples.size() % frameBytes);
    if (out.samples.empty()) return Fail(path, "no samples");
    out.format = channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    out.frequency = static_cast<ALsizei>(rate);
    return true;
}

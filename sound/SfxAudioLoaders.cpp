/*
 * Chooses a reader for a sound file from its name and passes a mixer rate request to OpenAL where
 * the extension exists. The choice rests on the extension alone; the file's contents are not
 * examined here.
 */
#include "sound/SfxAudioLoaders.h"

#include <AL/alc.h>

#include <cctype>
#include <mutex>

bool SfxLoadAudioFileData(const std::string& path, SfxAudioData& out) {
    // The extension is what follows the last dot of the last path component.
    const std::size_t slash = path.find_last_of('/');
    // Cutting the directory first keeps a dot in a folder name out of the search: "a.b/click"
    // gives "click", which has no extension and goes to the PCM reader, while "fx/Hit.WAV" gives
    // "wav".
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char may hold.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext.empty() || ext == "wav") return SfxLoadPcmFileData(path, out);
    return SfxLoadDecodedFileData(path, out);
}

void SfxSetMixerOutputRate(double rate) {
    using MixerRateFn = ALvoid (*)(const ALdouble);
    static MixerRateFn fn = nullptr;
    static std::once_flag once;
    // The lookup runs once even with several threads calling. If the extension is absent, fn stays
    // null and later calls do nothing.
    std::call_once(once, [] {
        fn = reinterpret_cast<MixerRateFn>(alcGetProcAddress(nullptr, "alcMacOSXMixerOutputRate"));
    });
    if (fn) fn(rate);
}

// Feeds arbitrary bytes to the ".sam" reader, then plays every section of a
// definition it accepted through the per-frame draw computation.
#include <cstddef>
#include <cstdint>

#include "gift/Classes/SamReader.h"

// The path is only a registry key here, since the bytes come from memory. An accepted definition
// gives one play state, which all its sections share in turn.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = "fuzz/input.sam";
    SwfAnim::SamDefRegistry& registry = SwfAnim::defRegistry();
    if (SwfAnim::LoadSwfAnimMainDefFromData(registry, path, data, size)) {
        SwfAnim::SamPlayState state = SwfAnim::makePlayState(path);
        std::vector<std::string> names;
        // Names are copied out, so the playing loop holds no reference into the registry.
        for (const auto& label : registry[path]->labels) names.push_back(label.name);
        for (const auto& name : names) {
            if (!SwfAnim::startSection(state, name)) continue;
            for (int step = 0; step < 8 && state.frame < state.frameCount; ++step) {
                SwfAnim::BeginIterateAnimObjDrawInfo();
                SwfAnim::SwfAnimObjDrawInfo info;
                while (SwfAnim::IterateAnimObjDrawInfo(state, &info)) {
                }
                bool ended = false;
                // The step is 0.37 over the frame rate: 0.0185 at rate 20. A zero or negative rate
                // divides by 1.
                SwfAnim::advanceFrame(state, 0.37f / (state.frameRate > 0 ? state.frameRate : 1),
                                      &ended);
                if (ended) break;
            }
        }
    }
    // Runs after refused input too.
    SwfAnim::destroyDefRegistry();
    return 0;
}

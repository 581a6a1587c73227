// The engine's XML readers on arbitrary bytes. First byte: 0 a property list
// read as a dictionary, 1 as an array (both from a file, as the engine reads
// them), 2 the event-style parser replaying the document, 3 a sprite sheet's
// property list read into sprite frames, 4 the binary property-list reader
// alone on an exact-size buffer; the rest is the file. Modes 0, 1 and 3 take
// either form of property list, chosen by the file's first bytes.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/GxArray.h"
#include "engine/GxBinaryPlist.h"
#include "engine/GxDictionary.h"
#include "engine/GxFileUtils.h"
#include "engine/GxSAXParser.h"
#include "engine/GxSpriteFrame.h"
#include "engine/GxSpriteFrameCache.h"

namespace {

// Reads every byte it is handed so over-reads show.
struct TouchingDelegator : gx::GxSAXDelegator {
    unsigned sum = 0;
    void touch(const char* s) {
        if (s)
            for (; *s; ++s) sum += static_cast<unsigned char>(*s);
    }
    void startElement(void*, const char* name, const char** atts) override {
        touch(name);
        for (const char** a = atts; a && *a; a += 2) {
            touch(a[0]);
            touch(a[1]);
        }
    }
    void endElement(void*, const char* name) override { touch(name); }
    void textHandler(void*, const char* s, int len) override {
        if (len < 0) __builtin_trap();
        for (int i = 0; i < len; ++i) sum += static_cast<unsigned char>(s[i]);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t mode = data[0] % 5;
    const char* body = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;
    if (mode == 4) {
        auto* copy = new unsigned char[length > 0 ? length : 1];
        if (length) std::memcpy(copy, body, length);
        gx::GxObject* top = gx::gxReadBinaryPlist(copy, length, 64);
        if (top) top->release();
        delete[] copy;
        return 0;
    }
    if (mode == 2) {
        gx::GxSAXParser parser;
        parser.init("UTF-8");
        TouchingDelegator d;
        parser.setDelegator(&d);
        // An exact-size copy so any read past the end is caught.
        char* copy = new char[length > 0 ? length : 1];
        if (length) std::memcpy(copy, body, length);
        parser.parseBuffer(copy, static_cast<unsigned int>(length));
        delete[] copy;
        return 0;
    }
    // On a memory file system where there is one: creating and truncating a
    // disk file at every run cost more than the parsing.
    static const std::string path =
        std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/plist_fuzz_" +
        std::to_string(::getpid()) + ".plist";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (length) std::fwrite(body, 1, length, f);
    std::fclose(f);
    static gx::GxFileUtilsIOS utils;
    if (mode == 3) {
        gx::GxDictionary* dict = utils.dictionaryFromPlist(path.c_str());
        auto* cache = new gx::GxSpriteFrameCache();
        cache->init();
        cache->addSpriteFramesWithDictionary(dict, nullptr);
        cache->release();
        dict->release();
    } else if (mode == 0) {
        gx::GxDictionary* dict = utils.dictionaryFromPlist(path.c_str());
        if (!dict) __builtin_trap();
        dict->release();
    } else {
        gx::GxArray* array = utils.arrayFromPlist(path.c_str());
        if (!array) __builtin_trap();
        array->release();
    }
    return 0;
}

#pragma once
// Inflaters for packed texture files: CCZ (a small header over one zlib
// stream) and gzip. Both refuse output beyond a fixed cap.

namespace gx {

class ZipUtils {
  public:
    // Largest inflated file either reader hands out.
    static constexpr unsigned long kMaxInflatedSize = 64ul * 1024 * 1024;

    // The inflated length with *out a new[] buffer for the caller, or -1 and
    // no buffer.
    static int gxInflateCCZFile(const char* filename, unsigned char** out);
    static int gxInflateGZipFile(const char* filename, unsigned char** out);
};

}  // namespace gx

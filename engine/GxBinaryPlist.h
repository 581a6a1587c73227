#pragma once
// The binary form of property lists ("bplist00"), converted into the same
// engine values as the XML form: dictionaries, arrays, and texts for strings,
// numbers and booleans; data, dates and other kinds are skipped.

#include <cstddef>

namespace gx {

class GxObject;

// More objects than this in one file, or more values read out of it (a file
// can name one container from many places), is treated as damage.
constexpr std::size_t kMaxBinaryPlistValues = std::size_t(1) << 20;

// True when the bytes start with the binary form's signature (any version).
bool gxLooksLikeBinaryPlist(const unsigned char* data, std::size_t size);

// The top value (reference count 1), or null when the file is damaged: a bad
// header or trailer, an offset or length outside the file, a reference cycle,
// or too many values. Values nested deeper than `maxDepth` are dropped, as
// the XML reader drops them.
GxObject* gxReadBinaryPlist(const unsigned char* data, std::size_t size, int maxDepth);

}  // namespace gx

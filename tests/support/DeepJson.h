#pragma once
// JSON texts nested deeper than any reader should follow, for hostile rows.

#include <cstddef>
#include <string>

namespace testsupport {

// Arrays nested `levels` deep.
inline std::string NestedArrays(size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

// Objects nested `levels` deep, with a number at the bottom.
inline std::string NestedObjects(size_t levels) {
    std::string s;
    for (size_t i = 0; i < levels; ++i) s += "{\"a\":";
    return s + "1" + std::string(levels, '}');
}

}  // namespace testsupport

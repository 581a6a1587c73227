/*
 * Checks a name part by part, split at either kind of slash.
 */
#include "gift/GiftPaths.h"

namespace gift {

bool isSafePackageName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // drive letters
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        // Only a whole part counts: "a/../b" is refused, "a..b/c" passes.
        if (end - start == 2 && name.compare(start, 2, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace gift

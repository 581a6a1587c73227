/*
 * Looks a relative sound path up in the main bundle and falls back to the input.
 */
#include "sound/SfxUtilities.h"

#include "platform/foundation/Bundle.h"

std::string SfxUtilities::fullPathFromRelativePath(const std::string& relPath) {
    if (!relPath.empty() && relPath[0] == '/') return relPath;
    const std::string found = plat::Bundle::Main().PathForResource(relPath);
    return found.empty() ? relPath : found;
}

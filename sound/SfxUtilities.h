#pragma once

#include <string>

class SfxUtilities {
  public:
    // An absolute path unchanged; a relative one resolved in the application's
    // resources, or returned as given when no such resource exists.
    static std::string fullPathFromRelativePath(const std::string& relPath);
};

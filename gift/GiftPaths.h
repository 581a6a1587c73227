#pragma once
// Names read from inside a gift package stay inside the package folder.

#include <string>

namespace gift {

// False for an empty name, an absolute name, or one with a ".." component.
bool isSafePackageName(const std::string& name);

}  // namespace gift

#pragma once
// Images looked up by resource name, as screens name their artwork: "bg1",
// "close-btn.png", "01good.gif". A name without an extension tries ".png",
// then ".jpg" and ".gif"; a missing plain file falls back to its "@2x" form
// (scale 2). Found images are kept in a cache shared by the whole program.

#include <string>
#include <vector>

#include "platform/graphics/Image.h"

namespace gfx {

// Folders searched in order. Default: the application's resources folder
// (plat::Bundle) and its "images" subfolder.
void SetResourceDirectories(std::vector<std::string> dirs);
std::vector<std::string> ResourceDirectories();

// Full path of a resource file by name (with its extension), or "".
std::string PathForResource(const std::string& name);

// Cached; nullptr when missing or undecodable (misses are not cached).
ImagePtr ImageNamed(const std::string& name);
// Reads the file each time, no cache.
ImagePtr ImageFromResource(const std::string& name);
void ClearImageCache();

}  // namespace gfx

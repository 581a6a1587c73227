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

// Cached. A name whose artwork is missing or undecodable answers a visible
// placeholder (logged once per name, not cached); an empty name or one
// leaving the folders answers nullptr.
ImagePtr ImageNamed(const std::string& name);
bool IsPlaceholderImage(const ImagePtr& image);
// Reads the file each time, no cache.
ImagePtr ImageFromResource(const std::string& name);
void ClearImageCache();

}  // namespace gfx

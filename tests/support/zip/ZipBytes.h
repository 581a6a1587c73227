#pragma once
// A zip archive of named entries, as bytes: the packages the tests and the
// demo service serve (script patches, gift animations).

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Entries are stored deflated, in the order given; names may hold folders
// ("lib/a.lua"). Empty when the archive could not be made.
std::string ZipBytes(const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace testsupport

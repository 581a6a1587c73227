#pragma once
// Replacing a file whole: readers (and a crash) see the old file or the new
// one, never a part.

#include <string>

namespace plat {

// Writes `text` to a file of its own beside `path` (private to the user, a
// name no other process or thread picks), with `sync` flushes it to the disk,
// then renames it over `path`. False, and nothing left behind, on failure.
bool ReplaceFile(const std::string& path, const std::string& text, bool sync = true);

}  // namespace plat

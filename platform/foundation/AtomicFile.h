#pragma once
// Replacing a file whole: readers (and a crash) see the old file or the new
// one, never a part.

#include <string>

namespace plat {

// Writes `text` to a file of its own beside `path` (private to the user, a
// name no other process or thread picks), with `sync` flushes it to the disk,
// then renames it over `path`. False, and nothing left behind, on failure.
bool ReplaceFile(const std::string& path, const std::string& text, bool sync = true);

// A replacement killed between its write and its rename leaves its file
// ("<path>.tmp-<pid>-<hex>", a copy of what was being saved) for good. These
// remove such files of processes no longer running: beside `path`, or beside
// any file of `directory`. Owners of replaced files call one at start-up.
// Returns how many were removed.
int RemoveStaleReplacements(const std::string& path);
int RemoveStaleReplacementsIn(const std::string& directory);

}  // namespace plat

#pragma once
// Display texts by key. The table is resources/Localizable.json (key ->
// text); a key without an entry shows as itself.

#include <string>

namespace plat {

std::string Localized(const std::string& key);
// Reloads the table from the current resources folder (tests).
void ReloadLocalization();

}  // namespace plat

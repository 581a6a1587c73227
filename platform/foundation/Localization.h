#pragma once
// Display texts by key. The table is resources/Localizable.json (key ->
// text); a key without an entry shows as itself, is logged once as a warning
// and is kept for MissingLocalizations (the tour fails on any).

#include <string>
#include <vector>

namespace plat {

std::string Localized(const std::string& key);
// Marks a key kept in a table for a later Localized call, so that the check
// of the table against the sources finds it.
constexpr const char* LocalizationKey(const char* key) {
    return key;
}
// The keys looked up without an entry since the start (or the last reload).
std::vector<std::string> MissingLocalizations();
// Reloads the table from the current resources folder (tests).
void ReloadLocalization();

}  // namespace plat

// The Chinese table has an entry for every key the sources pass to the
// localisation lookup, and no entry shows English to the user.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Returns the raw bytes of the file. One that cannot be opened gives an empty string and no error,
// so a missing table only shows up later, when the parser throws on the empty text.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every text literal inside the parentheses of a Localized( or
// LocalizationKey( call.
std::set<std::string> KeysInSources(const fs::path& root) {
    std::set<std::string> keys;
    // Group 1 is the text between the quotes. An escape is consumed as a pair, so \" does not end
    // the literal, and it is kept as spelled in the source: a backslash and an n stay two
    // characters in the key.
    const std::regex literal(R"re("((?:[^"\\]|\\.)*)")re");
    for (const char* dir : {"app", "room", "store", "accounts", "gift", "service", "client",
                            "platform", "engine", "player", "sound"}) {
        if (!fs::exists(root / dir)) continue;
        for (const auto& e : fs::recursive_directory_iterator(root / dir)) {
            const auto ext = e.path().extension();
            if (ext != ".cpp" && ext != ".h") continue;
            const std::string s = ReadFile(e.path());
            // Keys kept in tables for a later lookup are marked LocalizationKey(.
            for (const std::string call : {"Localized(", "LocalizationKey("}) {
                // The search resumes one character further on, not after the call, so a call
                // nested in another's argument is scanned too; the set absorbs the repeats.
                for (size_t at = s.find(call); at != std::string::npos; at = s.find(call, at + 1)) {
                    const size_t from = at + call.size();
                    // depth starts at 1 for the parenthesis that ends the call name, and the loop
                    // stops one past its match. For Localized("a") at offset 0, from is 10 and i
                    // ends at 14, so the argument is the 3 characters "a" with its quotes. Both
                    // literals of a conditional argument become keys.
                    size_t i = from, depth = 1;
                    while (i < s.size() && depth)
                        depth += s[i] == '(' ? 1 : s[i] == ')' ? -1 : 0, ++i;
                    const std::string arg = s.substr(from, i - from - 1);
                    for (std::sregex_iterator m(arg.begin(), arg.end(), literal), end; m != end;
                         ++m)
                        keys.insert((*m)[1]);
                }
            }
        }
    }
    return keys;
}

// One matching byte is enough, so mixed text passes. 中 is E4 B8 AD and matches on E4, while é is
// C3 A9 and does not. Continuation bytes stop at BF and cannot match by accident.
bool HasChinese(const std::string& text) {
    // UTF-8 lead bytes of the CJK blocks and full-width forms.
    for (unsigned char c : text)
        if (c >= 0xE3 && c <= 0xEF) return true;
    return false;
}

TEST(LocalizationTable, EveryKeyHasAChineseEntry) {
    const char* src = std::getenv("SHOWROOM_SOURCE_DIR");
    ASSERT_TRUE(src && *src);
    const fs::path root(src);
    // Malformed JSON throws here, which gtest reports as a failure of the test.
    auto table = nlohmann::json::parse(ReadFile(root / "resources" / "Localizable.json"));
    ASSERT_TRUE(table.is_object());

    std::set<std::string> keys = KeysInSources(root);
    // Without this floor a scan that matched nothing would leave just the keys listed by hand
    // below, and the test would still pass.
    ASSERT_GT(keys.size(), 80u);  // the scan found the calls
    // Keys that reach the lookup through a variable or a table.
    for (const char* k : {"LoginAtOtherPlace",
                          "NotEnoughMoney",
                          "Deposit",
                          "Detection Update Fails",
                          "The current version is the latest",
                          "Username not long enough.",
                          "Username contain bad words.",
                          "Login by QQ account",
                          "Login by Sina Weibo",
                          "Change password",
                          "Bind Account",
                          "To good reviews",
                          "Feedback",
                          "Check for Updates",
                          "About",
                          "CardPwdError",
                          "CardUsed",
                          "CardPwdIllegal",
                          "CardTooMuchError",
                          "CardSubmitBefore",
                          "CardTpyeError",
                          "CardSerialError",
                          "CardNotAvailable",
                          "CardInvalid",
                          "CardExpire",
                          "CardPriceError",
                          "SpecialLocalCard",
                          "ValueAddedCard",
                          "CardSystemMaintain",
                          "CardAPIMaintain",
                          "OperatorSystemMaintain",
                          "SystemBusy",
                          "UnknowError",
                          "CardBeenExcuted",
                          "all"})
        keys.insert(k);
    // Adds twenty keys, vip_t1 and vip_d1 up to vip_t10 and vip_d10.
    for (int n = 1; n <= 10; ++n) {
        keys.insert("vip_t" + std::to_string(n));
        keys.insert("vip_d" + std::to_string(n));
    }
    for (const auto& k : keys) {
        // Must come before table[k]: on a non-const json object, operator[] inserts a null for a
        // missing key.
        ASSERT_TRUE(table.contains(k)) << "no entry for \"" << k << "\"";
        ASSERT_TRUE(table[k].is_string()) << k;
    }
    // Covers the whole table, including entries that no scanned key names. A value that is not a
    // string makes get throw and ends the test.
    for (const auto& [k, v] : table.items()) {
        const std::string text = v.get<std::string>();
        EXPECT_FALSE(text.empty()) << k;
        // Units and numbers may stand alone; any text with letters must be Chinese.
        const bool letters =
            std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isalpha(c); });
        // In the default C locale isalpha accepts ASCII letters only, so Chinese bytes do not
        // count: "100%" passes, "100 coins" fails and "VIP会员" passes.
        if (letters) {
            EXPECT_TRUE(HasChinese(text)) << k << " shows \"" << text << "\"";
        }
    }
}

}  // namespace

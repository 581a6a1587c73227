/*
 * Gives typed access to two JSON-backed stores, one for preferences and one for credentials, each
 * reached through a singleton created on first use. Setters hand JSON values to the store; getters
 * fetch a value and convert it leniently for numbers, booleans and strings, or check its shape and
 * return nothing on a mismatch. Bytes travel through the Base64 functions at the end, wrapped in a
 * tagged object. Constructing either singleton arranges for both stores to be saved at exit, and
 * synchronize() saves one of them on request.
 */
#include "platform/foundation/UserDefaults.h"

#include <cstdlib>
#include <cstring>

namespace plat {
namespace {

// Bytes and dates have no JSON type of their own; they are stored tagged.
constexpr const char* kBytesTag = "$bytes";
// The tags are ordinary object keys, so a dictionary that contains either one is taken for a
// tagged value and dictionaryForKey refuses it.
constexpr const char* kDateTag = "$date";

// A numeric prefix is enough: "12px" gives 12, while "px" fails and leaves *out untouched.
bool TextToNumber(const std::string& s, double* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (end == s.c_str()) return false;
    *out = v;
    return true;
}

// Falls back to 0 for null, arrays, objects and text that does not start with a number, so callers
// cannot tell these from a stored 0.
double NumberOf(const nlohmann::json& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    double d = 0;
    if (v.is_string() && TextToNumber(v.get<std::string>(), &d)) return d;
    return 0;
}

void SaveAtExit() {
    UserDefaults::Standard().synchronize();
    CredentialStore::Shared().synchronize();
}

// Both constructors call this, but the static's initializer runs once, so the handler is
// registered a single time.
void RegisterExitSave() {
    static bool registered = [] {
        std::atexit(SaveAtExit);
        return true;
    }();
    (void)registered;
}

}  // namespace

// The object is never deleted, so the exit handler can still use it while statics are being
// destroyed.
UserDefaults& UserDefaults::Standard() {
    static UserDefaults* defaults = new UserDefaults();
    return *defaults;
}

UserDefaults::UserDefaults() : store_("preferences.json") {
    RegisterExitSave();
}

// Stored integers bypass NumberOf because a double cannot hold every integer beyond 2^53. Other
// values are truncated toward zero: the string "3.9" gives 3.
long long UserDefaults::integerForKey(const std::string& key) {
    auto v = store_.Get(key);
    if (!v) return 0;
    if (v->is_number_integer()) return v->get<long long>();
    return static_cast<long long>(NumberOf(*v));
}

double UserDefaults::doubleForKey(const std::string& key) {
    auto v = store_.Get(key);
    return v ? NumberOf(*v) : 0.0;
}

// For text, a first letter of Y or T in either case is enough. Other text is judged as a number:
// "2" is true, while "no" does not parse, counts as 0 and is false.
bool UserDefaults::boolForKey(const std::string& key) {
    auto v = store_.Get(key);
    if (!v) return false;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_string()) {
        const std::string s = v->get<std::string>();
        if (!s.empty() && (s[0] == 'Y' || s[0] == 'y' || s[0] == 'T' || s[0] == 't')) return true;
    }
    return NumberOf(*v) != 0;
}

// Numbers are converted to text (42 gives "42"), but booleans, arrays and objects give nothing.
std::optional<std::string> UserDefaults::stringForKey(const std::string& key) {
    auto v = store_.Get(key);
    if (!v) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    if (v->is_number_integer()) return std::to_string(v->get<long long>());
    if (v->is_number()) return v->dump();
    return std::nullopt;
}

// Returns nothing both for a value without the bytes tag and for tagged text that Base64Decode
// rejects.
std::optional<std::vector<std::uint8_t>> UserDefaults::dataForKey(const std::string& key) {
    auto v = store_.Get(key);
    if (!v || !v->is_object() || !v->contains(kBytesTag) || !(*v)[kBytesTag].is_string())
        return std::nullopt;
    return Base64Decode((*v)[kBytesTag].get<std::string>());
}

std::optional<nlohmann::json> UserDefaults::arrayForKey(const std::string& key) {
    auto v = store_.Get(key);
    if (!v || !v->is_array()) return std::nullopt;
    return v;
}

std::optional<nlohmann::json> UserDefaults::dictionaryForKey(const std::string& key) {
    auto v = store_.Get(key);
    if (!v || !v->is_object() || v->contains(kBytesTag) || v->contains(kDateTag))
        return std::nullopt;
    return v;
}

std::optional<double> UserDefaults::dateForKey(const std::string& key) {
    auto v = store_.Get(key);
    if (!v || !v->is_object() || !v->contains(kDateTag) || !(*v)[kDateTag].is_number())
        return std::nullopt;
    return (*v)[kDateTag].get<double>();
}

// No conversion here: bytes and dates come back as their tagged objects.
std::optional<nlohmann::json> UserDefaults::objectForKey(const std::string& key) {
    return store_.Get(key);
}

void UserDefaults::setIntegerForKey(long long value, const std::string& key) {
    store_.Set(key, value);
}
void UserDefaults::setDoubleForKey(double value, const std::string& key) {
    store_.Set(key, value);
}
void UserDefaults::setBoolForKey(bool value, const std::string& key) {
    store_.Set(key, value);
}
void UserDefaults::setStringForKey(const std::string& value, const std::string& key) {
    store_.Set(key, value);
}

// An empty vector still stores a tagged object, so dataForKey returns an empty vector for it
// rather than nothing.
void UserDefaults::setDataForKey(const std::vector<std::uint8_t>& value, const std::string& key) {
    store_.Set(key, nlohmann::json{{kBytesTag, Base64Encode(value)}});
}

void UserDefaults::setDateForKey(double secondsSince1970, const std::string& key) {
    store_.Set(key, nlohmann::json{{kDateTag, secondsSince1970}});
}

void UserDefaults::setObjectForKey(const nlohmann::json& value, const std::string& key) {
    if (value.is_null()) {
        store_.Remove(key);  // storing nothing removes the key
        return;
    }
    store_.Set(key, value);
}

void UserDefaults::removeObjectForKey(const std::string& key) {
    store_.Remove(key);
}

bool UserDefaults::synchronize() {
    return store_.Save();
}

void UserDefaults::ReopenForTesting(const std::string& directory) {
    store_.Reopen(directory);
}

// ---------------------------------------------------------------------------

CredentialStore& CredentialStore::Shared() {
    static CredentialStore* store = new CredentialStore();
    return *store;
}

CredentialStore::CredentialStore() : store_("credentials.json") {
    RegisterExitSave();
}

// Unlike stringForKey, this does not convert numbers to text; a value that is not a string counts
// as absent.
std::optional<std::string> CredentialStore::secretForKey(const std::string& key) {
    auto v = store_.Get(key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

void CredentialStore::setSecretForKey(const std::string& value, const std::string& key) {
    store_.Set(key, value);
}

void CredentialStore::removeSecretForKey(const std::string& key) {
    store_.Remove(key);
}

bool CredentialStore::synchronize() {
    return store_.Save();
}

void CredentialStore::ReopenForTesting(const std::string& directory) {
    store_.Reopen(directory);
}

// ---------------------------------------------------------------------------

namespace {
constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string Base64Encode(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    // Each group of three bytes, the last one possibly partial, becomes four characters: 4 bytes
    // reserve (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kB64[(v >> 18) & 63];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
        out += kB64[v & 63];
    }
    // One or two bytes remain. They sit at the top of the 24-bit group with zeros below, and '='
    // fills the unused places: the single byte 0x4D gives 19 and 16, hence "TQ==".
    if (i < bytes.size()) {
        unsigned v = bytes[i] << 16;
        if (i + 1 < bytes.size()) v |= bytes[i + 1] << 8;
        out += kB64[(v >> 18) & 63];
        out += kB64[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kB64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Spaces and line breaks are skipped, and padding may be missing: "TQ" decodes like "TQ==". Any
// other character outside the alphabet fails the whole decode.
std::optional<std::vector<std::uint8_t>> Base64Decode(const std::string& text) {
    std::vector<std::uint8_t> out;
    unsigned acc = 0;
    int bits = 0;
    size_t pad = 0;
    for (char c : text) {
        if (c == '=') {
            ++pad;
            continue;
        }
        if (c == '\n' || c == '\r' || c == ' ') continue;
        const char* p = std::strchr(kB64, c);
        // strchr also matches the terminator, so the *p test is what rejects a NUL in the text. A
        // nonzero pad rejects data that follows '='.
        if (!p || !*p || pad) return std::nullopt;
        // acc collects six bits per character and bits counts those not yet written. For "TQ", 19
        // then 16 make 1232 with 12 bits; shifting right by 4 yields 0x4D, and the 4 left over are
        // never written. Old bits overflowing the top of acc do no harm, since only the low ones
        // are read.
        acc = (acc << 6) | static_cast<unsigned>(p - kB64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
        }
    }
    if (pad > 2) return std::nullopt;
    return out;
}

}  // namespace plat

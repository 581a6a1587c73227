/*
 * Turns records into JSON text and back by walking the field tables of a record's class and its
 * ancestors. Going out, writeField puts members into a Json object and appendValue renders that
 * tree, with appendDouble and appendString fixing the exact text form. Coming in, the parsed tree
 * is looked up by field name and readField converts what it finds to the member's kind, under the
 * same lenient number rules that the public helpers offer. No state is kept between calls, and
 * failures come back as false or an empty optional.
 */
#include "service/JSONMapping.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/Log.h"

namespace service {

namespace {

constexpr const char* kTag = "service";
// Shares the platform reader's limit, so the writer does not refuse a tree for its depth that the
// reader agreed to build. It also bounds the recursion of appendValue.
constexpr int kMaxDepth = plat::kMaxJsonDepth;

// ---- writer ---------------------------------------------------------------

// Decimal with at most 16 significant digits; whole values carry no fraction.
// Exponent form only far outside the range any field of ours uses.
bool appendDouble(std::string& out, double v) {
    // JSON has no form for NaN or infinity. Nothing has been appended yet at this point, so the
    // caller's text is unchanged on this failure.
    if (!std::isfinite(v)) return false;
    // Zero is handled apart because it has no leading significant digit to place; negative zero
    // compares equal and also becomes a plain 0.
    if (v == 0) {
        out += '0';
        return true;
    }
    char buf[64];
    // One digit before the point and 15 after it give the 16 significant digits. 1234.5 comes out
    // as 1.234500000000000e+03, which is then taken apart into digits and exponent and laid out
    // again by hand.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 15);
    if (res.ec != std::errc()) return false;
    std::string_view s(buf, res.ptr - buf);
    bool negative = false;
    if (s.front() == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    // The mantissa without its point is the digit string, and trailing zeros go: 1234.5 leaves
    // digits 12345 with exponent 3. The loop that trims keeps at least one digit.
    size_t e = s.find('e');
    std::string digits;
    for (char c : s.substr(0, e))
        if (c != '.') digits += c;
    int exp = 0;
    std::string_view es = s.substr(e + 1);
    // from_chars does not accept a leading plus sign, so it has to be removed or the exponent
    // would stay 0.
    if (!es.empty() && es.front() == '+') es.remove_prefix(1);
    std::from_chars(es.data(), es.data() + es.size(), exp);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    if (negative) out += '-';
    if (exp >= -7 && exp < 21) {
        int point = exp + 1;  // digits before the decimal point
        int n = static_cast<int>(digits.size());
        // Values below 1 need zeros after the point. 0.00123 has digits 123 and exponent -3, so
        // point is -2 and the text is 0. then 00 then 123.
        if (point <= 0) {
            out += "0.";
            out.append(static_cast<size_t>(-point), '0');
            out += digits;
        } else if (point >= n) {
            // All digits lie before the point, so zeros fill up to it: 1500 has digits 15 and
            // point 4, giving 15 and two zeros with no fraction.
            out += digits;
            out.append(static_cast<size_t>(point - n), '0');
        } else {
            // The point falls inside the digits: 12345 with point 4 becomes 1234.5.
            out.append(digits, 0, static_cast<size_t>(point));
            out += '.';
            out.append(digits, static_cast<size_t>(point), std::string::npos);
        }
    } else {
        // Exponent form for what is left, for example 1.5e+21 or 2e-8. The sign is written by
        // hand, so the exponent's magnitude follows it without padding zeros.
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        out += exp < 0 ? "e-" : "e+";
        out += std::to_string(exp < 0 ? -exp : exp);
    }
    return true;
}

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
size_t utf8SequenceLength(std::string_view s, size_t i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    unsigned char c = b(0);
    size_t left = s.size() - i;
    // The bound is tested before the byte is read, so a sequence cut off by the end of the text
    // counts as broken instead of reading past it.
    auto cont = [&](size_t k) { return k < left && (b(k) & 0xC0) == 0x80; };
    if (c < 0x80) return 1;
    // C0 and C1 are left out because they could only start overlong forms of ASCII; they fall
    // through to the final 0.
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
        if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogates
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        // Below 90 the code point would fit in three bytes, an overlong form. The next line stops
        // anything above U+10FFFF, the end of Unicode.
        if (c == 0xF0 && b(1) < 0x90) return 0;
        if (c == 0xF4 && b(1) >= 0x90) return 0;
        return 4;
    }
    return 0;
}

void appendString(std::string& out, std::string_view s) {
    out += '"';
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            size_t n = utf8SequenceLength(s, i);
            if (n == 0) {
                out += "\xEF\xBF\xBD";  // a broken byte becomes U+FFFD
                // Only one byte is skipped, so a good character right after a broken one survives.
                // A three-byte sequence cut after its second byte yields two replacement
                // characters.
                ++i;
            } else {
                out.append(s.substr(i, n));
                i += n;
            }
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
}

// Appends v and its children by recursion, with the outermost value at depth 0. On false, out may
// already hold the beginning of the value, so the caller has to discard it, as writeJSONText does.
bool appendValue(std::string& out, const Json& v, int depth) {
    if (depth > kMaxDepth) return false;
    switch (v.type()) {
        case Json::value_t::null:
            out += "null";
            return true;
        case Json::value_t::boolean:
            out += v.get<bool>() ? "true" : "false";
            return true;
        case Json::value_t::number_integer:
            out += std::to_string(v.get<int64_t>());
            return true;
        case Json::value_t::number_unsigned:
            out += std::to_string(v.get<uint64_t>());
            return true;
        case Json::value_t::number_float:
            return appendDouble(out, v.get<double>());
        case Json::value_t::string:
            appendString(out, v.get_ref<const std::string&>());
            return true;
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& e : v) {
                if (!first) out += ',';
                first = false;
                // One value that cannot be written fails the whole tree: an array holding 1 and a
                // NaN yields no text at all, not a shortened array.
                if (!appendValue(out, e, depth + 1)) return false;
            }
            out += ']';
            return true;
        }
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out += ',';
                first = false;
                // Keys go through the same escaping as texts, so a quote or a broken byte in a key
                // cannot spoil the output.
                appendString(out, it.key());
                out += ':';
                if (!appendValue(out, it.value(), depth + 1)) return false;
            }
            out += '}';
            return true;
        }
        default:
            return false;  // binary and discarded values have no JSON form
    }
}

// ---- reader ---------------------------------------------------------------

template <class I>
I saturate(double d) {
    if (std::isnan(d)) return 0;
    // The comparison includes equality because the largest int64_t is not representable as a
    // double and rounds up to 2^63, which would already overflow the cast.
    if (d >= static_cast<double>(std::numeric_limits<I>::max()))
        return std::numeric_limits<I>::max();
    if (d <= static_cast<double>(std::numeric_limits<I>::min()))
        return std::numeric_limits<I>::min();
    return static_cast<I>(d);
}

// Reads the integer at the start of s and ignores whatever follows: 12abc gives 12, 3.9 gives 3,
// and abc or an empty text gives 0. A caller cannot tell a missing number from a written zero.
template <class I>
I textInteger(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // Accumulate as a negative number so the minimum fits; saturate on overflow.
    I value = 0;
    constexpr I lo = std::numeric_limits<I>::min();
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        I digit = static_cast<I>(s[i] - '0');
        // Tests before multiplying whether the next digit still fits. For int32_t with value
        // -214748364, digit 8 gives the bound -214748364 and passes, reaching exactly the minimum;
        // digit 9 gives -214748363 and saturates.
        if (value < (lo + digit) / 10) {
            return negative ? lo : std::numeric_limits<I>::max();
        }
        value = static_cast<I>(value * 10 - digit);
    }
    if (negative) return value;
    // The minimum has no positive counterpart, so negating it would overflow: an unsigned-looking
    // 2147483648 read as int32_t becomes 2147483647.
    return value == lo ? std::numeric_limits<I>::max() : static_cast<I>(-value);
}

// Applies the integer rules according to the JSON type. An empty result means the value has no
// number reading at all; a text yields a result even when it contains no digits, namely 0.
template <class I>
std::optional<I> jsonInteger(const Json& v) {
    switch (v.type()) {
        case Json::value_t::boolean:
            return v.get<bool>() ? 1 : 0;
        case Json::value_t::number_integer: {
            int64_t x = v.get<int64_t>();
            if (x > static_cast<int64_t>(std::numeric_limits<I>::max()))
                return std::numeric_limits<I>::max();
            if (x < static_cast<int64_t>(std::numeric_limits<I>::min()))
                return std::numeric_limits<I>::min();
            return static_cast<I>(x);
        }
        case Json::value_t::number_unsigned: {
            uint64_t x = v.get<uint64_t>();
            // An unsigned value can only exceed the upper limit. Comparing as uint64_t keeps
            // values above the int64_t maximum from turning negative before the test.
            if (x > static_cast<uint64_t>(std::numeric_limits<I>::max()))
                return std::numeric_limits<I>::max();
            return static_cast<I>(x);
        }
        case Json::value_t::number_float:
            return saturate<I>(v.get<double>());
        case Json::value_t::string:
            return textInteger<I>(v.get_ref<const std::string&>());
        default:
            return std::nullopt;
    }
}

// Gives the text reading of a scalar. Booleans become 1 and 0, not true and false as the writer
// prints them, and doubles use the writer's digits, so 2.50 reads as 2.5.
Text jsonText(const Json& v) {
    switch (v.type()) {
        case Json::value_t::string:
            return v.get<std::string>();
        case Json::value_t::boolean:
            return std::string(v.get<bool>() ? "1" : "0");
        case Json::value_t::number_integer:
            return std::to_string(v.get<int64_t>());
        case Json::value_t::number_unsigned:
            return std::to_string(v.get<uint64_t>());
        case Json::value_t::number_float: {
            // appendDouble appends, so it gets a fresh string; a NaN or infinity gives no text
            // instead of an empty one.
            std::string s;
            if (appendDouble(s, v.get<double>())) return s;
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

// Converts v to the member type that belongs to f.kind and stores it. When the conversion gives
// nothing, as for an array meant for an Int field, the member keeps its earlier value.
void readField(const FieldInfo& f, const Json& v, Record& r) {
    switch (f.kind) {
        case FieldKind::Int:
            if (auto x = jsonInteger<int32_t>(v)) r.field<int32_t>(f) = *x;
            break;
        case FieldKind::Long:
            if (auto x = jsonInteger<int64_t>(v)) r.field<int64_t>(f) = *x;
            break;
        case FieldKind::Double:
            if (auto x = jsonDoubleValue(v)) r.field<double>(f) = *x;
            break;
        case FieldKind::Bool:
            // Texts get a rule of their own: the first non-blank character Y or T in either case
            // means true, otherwise the leading number decides. Yes, true and 1 are true; no, 0
            // and an empty text are false.
            if (v.is_string()) {
                const std::string& s = v.get_ref<const std::string&>();
                size_t i = s.find_first_not_of(" \t\r\n");
                char c = i == std::string::npos ? '\0' : s[i];
                r.field<bool>(f) =
                    c == 'Y' || c == 'y' || c == 'T' || c == 't' || textIntValue(s) != 0;
            } else if (auto x = jsonInteger<int64_t>(v)) {
                r.field<bool>(f) = *x != 0;
            }
            break;
        case FieldKind::Text:
            if (auto t = jsonText(v)) r.field<Text>(f) = std::move(t);
            break;
        case FieldKind::Array:
            // A value of another type is ignored, which lets users of an Array field rely on
            // finding an array once it was filled from here. The Object kind below has no such
            // check and takes whatever JSON value arrives.
            if (v.is_array()) r.field<JsonValue>(f) = v;
            break;
        case FieldKind::Object:
            r.field<JsonValue>(f) = v;
            break;
        case FieldKind::Record:
        case FieldKind::RecordArray:
        case FieldKind::Foreign:
            break;  // built by hand by the code that builds the enclosing record
    }
}

// Puts one member into dic under its field name. An unset text or JSON member erases the key, so a
// dic that is filled repeatedly does not keep a value from an earlier record.
bool writeField(const FieldInfo& f, const Record& r, Json& dic) {
    switch (f.kind) {
        case FieldKind::Int:
            dic[f.name] = r.field<int32_t>(f);
            return true;
        case FieldKind::Long:
            dic[f.name] = r.field<int64_t>(f);
            return true;
        case FieldKind::Double:
            // A NaN or infinity is accepted into the tree here; appendDouble refuses it later,
            // when the tree is made into text.
            dic[f.name] = r.field<double>(f);
            return true;
        case FieldKind::Bool:
            dic[f.name] = r.field<bool>(f);
            return true;
        case FieldKind::Text: {
            const Text& t = r.field<Text>(f);
            if (t)
                dic[f.name] = *t;
            else
                dic.erase(f.name);
            return true;
        }
        case FieldKind::Array:
        case FieldKind::Object: {
            const JsonValue& j = r.field<JsonValue>(f);
            if (j)
                dic[f.name] = *j;
            else
                dic.erase(f.name);
            return true;
        }
        case FieldKind::Record:
        case FieldKind::RecordArray:
        case FieldKind::Foreign:
            // Records are not rendered by this mapping. An unset member drops the key and an empty
            // one becomes an empty array, but one with content drops the key and reports failure
            // so the loss does not pass unnoticed.
            switch (f.holding(r)) {
                case Holding::Nothing:
                    dic.erase(f.name);
                    return true;
                case Holding::Empty:
                    dic[f.name] = Json::array();
                    return true;
                case Holding::Something:
                    dic.erase(f.name);
                    return false;
            }
    }
    return true;
}

}  // namespace

// Walks from this class up through its parents. Classes are compared by the address of their
// ClassInfo, not by name, and a class counts as a kind of itself.
bool ClassInfo::isKindOf(const ClassInfo& other) const {
    for (const ClassInfo* c = this; c; c = c->parent)
        if (c == &other) return true;
    return false;
}

// ---- writer API -------------------------------------------------------------

std::optional<std::string> writeJSONText(const Json& value) {
    std::string out;
    if (!appendValue(out, value, 0)) return std::nullopt;
    return out;
}

bool setDicFromClass(Json& dic, const Record& record, const ClassInfo& cls) {
    // Anything dic held that is not an object is lost; an existing object is kept and its other
    // keys stay.
    if (!dic.is_object()) dic = Json::object();
    bool ok = true;
    for (const FieldInfo& f : cls.fields) {
        // The loop goes on after a failure, so the log names every field of the class that could
        // not be carried.
        if (!writeField(f, record, dic)) {
            plat::Logf(plat::LogLevel::Error, kTag,
                       "JSON writer: field %s of %s holds a value JSON cannot carry", f.name,
                       cls.name);
            ok = false;
        }
    }
    return ok;
}

bool setDicFromAllClass(Json& dic, const Record& record, const ClassInfo& cls) {
    bool ok = true;
    // The call stands before the && ok so that it still runs after an earlier failure; the other
    // way round, the ancestors' fields would be missing. If an ancestor declares the same field
    // name, its value is written last and wins.
    for (const ClassInfo* c = &cls; c; c = c->parent) ok = setDicFromClass(dic, record, *c) && ok;
    return ok;
}

// Starts from the record's own classInfo, so a reference to a base class still writes the derived
// fields. It can fail in two stages, with a log entry for either: a field that cannot enter the
// tree, or a number that cannot become text.
std::optional<std::string> JSONString(const Record& record) {
    Json dic = Json::object();
    if (!setDicFromAllClass(dic, record, record.classInfo())) return std::nullopt;
    auto text = writeJSONText(dic);
    if (!text)
        plat::Logf(plat::LogLevel::Error, kTag, "JSON writer: %s holds a number JSON cannot carry",
                   record.classInfo().name);
    return text;
}

// ---- reader API -------------------------------------------------------------

void setObjectFromClass(const Json& dic, Record& record, const ClassInfo& cls) {
    if (!dic.is_object()) return;
    for (const FieldInfo& f : cls.fields) {
        auto it = dic.find(f.name);
        // Nulls are dropped before readField sees them; otherwise an Object field would take the
        // null as its new value.
        if (it == dic.end() || it->is_null()) continue;
        readField(f, *it, record);
    }
}

void setObjectFromAllClass(const Json& dic, Record& record, const ClassInfo& cls) {
    // A key that matches a field in both a class and its ancestor fills both, since the lookup
    // does not consume it.
    for (const ClassInfo* c = &cls; c; c = c->parent) setObjectFromClass(dic, record, *c);
}

void setJSONObjectValue(const Json& dic, Record& record) {
    setObjectFromAllClass(dic, record, record.classInfo());
}

std::optional<Json> parseJSON(std::string_view text) {
    // Only the reason and the position: the text itself may carry a session token.
    return plat::ReadJsonLogged(text, kTag);
}

std::optional<Json> parseJSONObject(std::string_view text) {
    return plat::ReadJsonObjectLogged(text, kTag);
}

bool setJSONObjectValue(const std::string& text, Record& record) {
    auto dic = parseJSONObject(text);
    if (!dic) return false;
    setJSONObjectValue(*dic, record);
    return true;
}

// ---- number rules -------------------------------------------------------------

int32_t textIntValue(std::string_view text) {
    return textInteger<int32_t>(text);
}
int64_t textLongValue(std::string_view text) {
    return textInteger<int64_t>(text);
}

// Marks out the number by hand and passes only that stretch to from_chars, which takes no leading
// space or plus sign but would accept words such as inf. In -12.5e1kg the stretch is 12.5e1, read
// as 125 and then negated.
double textDoubleValue(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    size_t start = i, mantissaDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++mantissaDigits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++mantissaDigits;
    }
    // At least one digit is needed on either side of the point: .5 and 5. are numbers, while a
    // lone sign or point reads as 0.
    if (mantissaDigits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        // The exponent belongs to the number only if a digit follows it, so 5e and 5e+ both read
        // as 5.
        if (j < s.size() && s[j] >= '0' && s[j] <= '9') {
            while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
            i = j;
        }
    }
    double v = 0;
    auto res = std::from_chars(s.data() + start, s.data() + i, v);
    // from_chars reports overflow and underflow with the same code and leaves v as it was, so the
    // result is chosen here: 1e999 becomes the largest double and 1e-999 becomes 0.
    if (res.ec == std::errc::result_out_of_range) {
        // Huge magnitudes saturate; tiny ones read as 0.
        std::string_view num = s.substr(start, i - start);
        size_t epos = num.find_first_of("eE");
        bool tiny = epos != std::string_view::npos && epos + 1 < num.size() && num[epos + 1] == '-';
        v = tiny ? 0 : std::numeric_limits<double>::max();
    }
    return negative ? -v : v;
}

std::optional<int32_t> jsonIntValue(const Json& value) {
    return jsonInteger<int32_t>(value);
}
bool jsonHasArrayForKey(const Json& dic, const char* key) {
    if (!dic.is_object()) return false;
    auto it = dic.find(key);
    // An empty array counts as present; an absent key, a null or any other type does not.
    return it != dic.end() && it->is_array();
}

int32_t answerTagCode(const Json& answer) {
    if (!answer.is_object()) return 0;
    auto it = answer.find("TagCode");
    if (it == answer.end()) return 0;
    // The integer rules apply, so a code sent as the text 12 reads as 12. A result of 0 does not
    // show whether the code was sent.
    return jsonIntValue(*it).value_or(0);
}

std::optional<int64_t> jsonLongValue(const Json& value) {
    return jsonInteger<int64_t>(value);
}

// Follows the type cases of jsonInteger without clamping. Integers beyond 2^53 may be rounded, as
// 9007199254740993 becomes 9007199254740992.
std::optional<double> jsonDoubleValue(const Json& v) {
    switch (v.type()) {
        case Json::value_t::boolean:
            return v.get<bool>() ? 1.0 : 0.0;
        case Json::value_t::number_integer:
            return static_cast<double>(v.get<int64_t>());
        case Json::value_t::number_unsigned:
            return static_cast<double>(v.get<uint64_t>());
        case Json::value_t::number_float:
            return v.get<double>();
        case Json::value_t::string:
            return textDoubleValue(v.get_ref<const std::string&>());
        default:
            return std::nullopt;
    }
}

int32_t jsonIntForKey(const Json& dic, const char* key, int32_t fallback) {
    if (!dic.is_object()) return fallback;
    auto it = dic.find(key);
    if (it == dic.end()) return fallback;
    // The fallback stands in only when there is no number reading. With fallback 5, a null gives 5
    // but the text abc gives 0.
    return jsonIntValue(*it).value_or(fallback);
}

Text jsonTextForKey(const Json& dic, const char* key) {
    if (!dic.is_object()) return std::nullopt;
    auto it = dic.find(key);
    if (it == dic.end()) return std::nullopt;
    // Booleans come back as 1 or 0; a null, an array or an object looks the same to the caller as
    // an absent key.
    return jsonText(*it);
}

}  // namespace service

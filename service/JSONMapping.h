#pragma once
// The one mapping between records and JSON: field names are the keys, the
// record's own class is walked first, then its ancestors.

#include <optional>
#include <string>
#include <string_view>

#include "service/Record.h"

namespace service {

// The record's JSON text (one object, no white space), or nothing when a field
// holds a value JSON cannot carry (a record, a foreign object, a NaN); that
// failure is logged.
std::optional<std::string> JSONString(const Record& record);

// Puts into `dic` (made an object if it is not one) the fields that `cls` and
// its ancestors declare, read from the record. False when a field holds a value
// JSON cannot carry; the other fields are still put.
bool setDicFromAllClass(Json& dic, const Record& record, const ClassInfo& cls);
// The same for the fields that this one class declares.
bool setDicFromClass(Json& dic, const Record& record, const ClassInfo& cls);

// Fills the record from a JSON object by field name. Absent or null keys leave
// a field as it is; unknown keys are ignored; a value that is not an object
// changes nothing.
void setJSONObjectValue(const Json& dic, Record& record);
void setObjectFromAllClass(const Json& dic, Record& record, const ClassInfo& cls);
void setObjectFromClass(const Json& dic, Record& record, const ClassInfo& cls);

// Parses the text and, when it is a JSON object, fills the record as above and
// answers true. An array, a non-JSON text (logged) or an empty text leaves the
// record untouched and answers false.
bool setJSONObjectValue(const std::string& text, Record& record);
inline bool setJSONObjectValue(std::string_view text, Record& record) {
    return setJSONObjectValue(std::string(text), record);
}
inline bool setJSONObjectValue(const char* text, Record& record) {
    return setJSONObjectValue(std::string(text ? text : ""), record);
}

// Parses a text into a JSON object; nothing when it is not one. Non-JSON text
// is logged the way the reader logs it.
std::optional<Json> parseJSONObject(std::string_view text);
// Parses any JSON value; nothing when the text is not JSON or nests deeper
// than 512 (refused while parsing: no deeper tree is ever built). Every
// answer of the service is read through here or parseJSONObject.
std::optional<Json> parseJSON(std::string_view text);

// The writer's output form for any JSON value: no white space, texts escaped
// as the service expects, doubles with at most 16 significant digits. Nothing
// for a value JSON cannot carry (NaN, infinity, nesting deeper than 512).
std::optional<std::string> writeJSONText(const Json& value);

// The reader's number rules, usable on any JSON value: numbers as they stand
// (integers saturate at the kind's range, fractions truncate toward zero),
// true/false as 1/0, a text by the number at its start (0 when none). Nothing
// for null, arrays and objects.
std::optional<int32_t> jsonIntValue(const Json& value);
std::optional<int64_t> jsonLongValue(const Json& value);
// The "TagCode" of an answer object as a reply record reads it: absent, or a
// value that is no number (null, array, object), reads as 0.
int32_t answerTagCode(const Json& answer);
std::optional<double> jsonDoubleValue(const Json& value);
// The number at the start of a text: leading white space, an optional sign,
// digits (and for doubles a fraction and exponent); 0 when there is none.
int32_t textIntValue(std::string_view text);
int64_t textLongValue(std::string_view text);
double textDoubleValue(std::string_view text);

// Reads `key` of a JSON object with the reader's integer rules; `fallback` when
// the value is not an object, the key is absent or null, or not a number.
int32_t jsonIntForKey(const Json& dic, const char* key, int32_t fallback = 0);
// Reads `key` as text: texts as they stand, numbers in decimal; nothing else.
Text jsonTextForKey(const Json& dic, const char* key);
// Whether `key` of a JSON object holds an array. A list answer without its
// list (an empty object, a list of another kind) is not a readable answer.
bool jsonHasArrayForKey(const Json& dic, const char* key);

}  // namespace service

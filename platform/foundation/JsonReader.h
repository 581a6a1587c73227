#pragma once
// The one JSON reader for texts the client did not write itself: server
// answers, chat frames, push messages, partner and store answers, files that
// were downloaded or that a user may have edited.
//
// Nesting is bounded while the text is parsed: the parser stops at the first
// array or object past the bound, so no tree deeper than the bound is ever
// built, and nothing afterwards (copying, dumping, comparing, walking) can
// recurse without end over what a server sent.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// Deepest nesting of arrays and objects accepted from outside. No answer or
// message of the service comes near it; a value past it is an attack or junk.
inline constexpr int kMaxJsonDepth = 512;

struct JsonReadFailure {
    enum Kind { None, Syntax, TooDeep } kind = None;
    size_t byte = 0;  // where reading stopped
    int id = 0;       // the parser's error number, for Syntax
    int depth = 0;    // the bound that was passed, for TooDeep
};

// Parses one JSON text (any value). Nothing when it is not JSON or nests
// deeper than `maxDepth`; `failure`, when given, says why. Never throws and
// never logs: callers that see many bad texts count them instead.
std::optional<nlohmann::json> ReadJson(std::string_view text, JsonReadFailure* failure = nullptr,
                                       int maxDepth = kMaxJsonDepth);

// The same, writing one warning under `tag` when the text is refused. The
// line carries the reason and the position, never the text (it may hold a
// token).
std::optional<nlohmann::json> ReadJsonLogged(std::string_view text, const char* tag);
// Only a JSON object; a text that is JSON but no object gives nothing, silently.
std::optional<nlohmann::json> ReadJsonObjectLogged(std::string_view text, const char* tag);

// A whole file read as one JSON text; nothing when it cannot be read or is no
// JSON within `maxDepth`. Callers that bound the file's size check it first.
std::optional<nlohmann::json> ReadJsonFile(const std::string& path, int maxDepth = kMaxJsonDepth);

// The reason of a failure for a log line, e.g. "nesting deeper than 512 at
// byte 1025" or "parse error 101 at byte 3".
std::string DescribeJsonFailure(const JsonReadFailure& failure);

}  // namespace plat

/*
 * Parses JSON text into a tree while counting the arrays and objects still open, and reports a
 * refusal as a JsonReadFailure. ReadJson does the work: it runs the library's event parser with
 * BoundedTreeBuilder as its handler, whose callbacks end the parse by returning false. The
 * remaining readers wrap it, adding a log line, an object check or the reading of a file.
 */
#include "platform/foundation/JsonReader.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/foundation/Log.h"

namespace plat {
namespace {

using Json = nlohmann::json;

// The library's own tree builder, stopped at the first array or object past
// the bound (returning false ends the parse) and reporting syntax errors
// instead of throwing them.
class BoundedTreeBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
  public:
    BoundedTreeBuilder(Json& root, int maxDepth, JsonReadFailure& failure)
        : json_sax_dom_parser<Json>(root, false), maxDepth_(maxDepth), failure_(failure) {}

    // This hides the base function rather than overriding it; it is still the one called because
    // sax_parse is a template on the handler's type. The depth is checked first, so a refused
    // container is never added to the tree.
    bool start_object(std::size_t len) {
        return Deeper() && json_sax_dom_parser<Json>::start_object(len);
    }
    bool start_array(std::size_t len) {
        return Deeper() && json_sax_dom_parser<Json>::start_array(len);
    }
    bool end_object() {
        --depth_;
        return json_sax_dom_parser<Json>::end_object();
    }
    bool end_array() {
        --depth_;
        return json_sax_dom_parser<Json>::end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string&, const Exception& e) {
        failure_.kind = JsonReadFailure::Syntax;
        failure_.byte = position;
        failure_.id = e.id;
        return false;
    }

  private:
    bool Deeper() {
        // Only containers count: with a bound of 2, the third bracket of [[[ makes depth_ 3 and is
        // refused. The count is not taken back, since the parse ends there.
        if (++depth_ <= maxDepth_) return true;
        failure_.kind = JsonReadFailure::TooDeep;
        failure_.depth = maxDepth_;
        return false;
    }
    int depth_ = 0;
    int maxDepth_;
    JsonReadFailure& failure_;
};

// Byte offset of the first array or object past `maxDepth`, found with the
// same grammar the parser used (only called once the parser has refused).
size_t OffsetPastDepth(std::string_view s, int maxDepth) {
    // With maxDepth 2, [[1],[[2]]] gives 6: the depth goes 1, 2, back to 1 at the first closing
    // bracket, then 2 and 3 at offset 6.
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return s.size();
}

}  // namespace

std::optional<Json> ReadJson(std::string_view text, JsonReadFailure* failure, int maxDepth) {
    JsonReadFailure local;
    JsonReadFailure& f = failure ? *failure : local;
    // Cleared first, so an object the caller uses again carries nothing over from an earlier text.
    f = JsonReadFailure{};
    Json root;
    try {
        BoundedTreeBuilder builder(root, maxDepth, f);
        if (Json::sax_parse(text.begin(), text.end(), &builder)) return root;
    } catch (const Json::exception& e) {
        // Only what the tree builder itself may throw (an absurd size).
        f.kind = JsonReadFailure::Syntax;
        f.id = e.id;
    }
    // The start callbacks are given a size but no position, so the text is scanned again for the
    // offset.
    if (f.kind == JsonReadFailure::TooDeep) f.byte = OffsetPastDepth(text, maxDepth);
    // Makes sure that a refusal always carries a reason.
    if (f.kind == JsonReadFailure::None) f.kind = JsonReadFailure::Syntax;
    return std::nullopt;
}

std::string DescribeJsonFailure(const JsonReadFailure& f) {
    char buf[96];
    switch (f.kind) {
        case JsonReadFailure::None:
            return "no failure";
        case JsonReadFailure::TooDeep:
            std::snprintf(buf, sizeof buf, "nesting deeper than %d at byte %zu", f.depth, f.byte);
            break;
        case JsonReadFailure::Syntax:
            std::snprintf(buf, sizeof buf, "parse error %d at byte %zu", f.id, f.byte);
            break;
    }
    return buf;
}

std::optional<Json> ReadJsonLogged(std::string_view text, const char* tag) {
    JsonReadFailure failure;
    auto value = ReadJson(text, &failure);
    if (!value)
        Logf(LogLevel::Warning, tag, "JSON reader: %s of %zu", DescribeJsonFailure(failure).c_str(),
             text.size());
    return value;
}

std::optional<Json> ReadJsonObjectLogged(std::string_view text, const char* tag) {
    auto value = ReadJsonLogged(text, tag);
    if (!value || !value->is_object()) return std::nullopt;
    return value;
}

std::optional<nlohmann::json> ReadJsonFile(const std::string& path, int maxDepth) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ReadJson(text, nullptr, maxDepth);
}

}  // namespace plat

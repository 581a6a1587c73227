/*
 * Sets the platform code shared by all requests and expands CDN path templates in one pass from
 * left to right, copying unknown marks unchanged.
 */
#include "service/HttpRequestParam.h"

namespace service {

HttpRequestParam::HttpRequestParam() {
    platform = kClientPlatform;
}

SERVICE_ROOT_CLASS(HttpRequestParam, SERVICE_FIELD(HttpRequestParam, Int, platform),
                   SERVICE_FIELD(HttpRequestParam, Text, FuncTag),
                   SERVICE_FIELD(HttpRequestParam, Text, token))

std::string formatCDNPath(std::string_view pattern, const Text& funcTag,
                          std::initializer_list<int32_t> values) {
    std::string out;
    auto next = values.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        // A percent sign at the very end has no character after it and is copied as text.
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            char c = pattern[i + 1];
            if (c == '@') {
                out += funcTag.value_or("");
                ++i;
                continue;
            }
            if (c == 'd') {
                // Marks beyond the last value become 0, and surplus values are ignored:
                // "a-%d_b-%d" with {7} gives "a-7_b-0".
                out += next != values.end() ? std::to_string(*next++) : std::string("0");
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

}  // namespace service

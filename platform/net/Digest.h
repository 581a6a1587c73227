#pragma once
// Message digests as lower-case hexadecimal text.

#include <string>

namespace plat {

std::string Md5Hex(const std::string& bytes);
std::string Sha256Hex(const std::string& bytes);

}  // namespace plat

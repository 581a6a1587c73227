#pragma once
// Tests and tools: every setting given with Config::Set so far, so a tool can
// hand them to a child program through its environment (SHOWROOM_ plus the
// key in upper case, other characters as "_").

#include <map>
#include <string>

namespace plat {

std::map<std::string, std::string> ConfigOverrides();

}  // namespace plat

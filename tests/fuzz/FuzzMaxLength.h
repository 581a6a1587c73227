#pragma once
// A default input length for targets whose inputs arrive large: a chat frame
// or a server answer of a few hundred kilobytes is where nesting and length
// attacks live, and libFuzzer's default (the largest seed, or 4 KB) never gets
// there. An explicit -max_len on the command line wins.
//
// libFuzzer calls LLVMFuzzerInitialize before it reads its flags, so a flag
// appended here counts as given.

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace fuzzsupport {

inline void DefaultMaxLength(int* argc, char*** argv, std::size_t bytes) {
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) return;
    static std::vector<char*> args;
    static std::string flag;
    flag = "-max_len=" + std::to_string(bytes);
    args.assign(*argv, *argv + *argc);
    args.push_back(flag.data());
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
}

}  // namespace fuzzsupport

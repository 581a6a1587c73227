// Running the aac-decode program from a test: temporary paths, whole files,
// and the child's exit status.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/aac/AacTestSupport.h"

namespace aactest {

inline std::string TempPath(const std::string& name) {
    const char* dir = getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/aacdec-" + std::to_string(getpid()) + "-" +
           name;
}

inline bool WriteAll(const std::string& path, const std::vector<uint8_t>& data) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    return fclose(f) == 0 && ok;
}

inline uint32_t Le32(const std::vector<uint8_t>& v, size_t at) {
    return (uint32_t)v[at] | (uint32_t)v[at + 1] << 8 | (uint32_t)v[at + 2] << 16 |
           (uint32_t)v[at + 3] << 24;
}

// Runs the program with stdout and stderr to the given files (or nowhere);
// exit status and the child's peak resident size in KiB.
inline int RunDecoder(const std::vector<std::string>& args, const std::string& stdoutPath,
                      long* maxRssKb, const std::string& stderrPath = "") {
    pid_t pid = fork();
    if (pid == 0) {
        FILE* o = freopen(stdoutPath.empty() ? "/dev/null" : stdoutPath.c_str(), "wb", stdout);
        FILE* e = freopen(stderrPath.empty() ? "/dev/null" : stderrPath.c_str(), "wb", stderr);
        if (!o || !e) _exit(127);
        std::vector<char*> argv;
        std::string bin = AAC_DECODE_BINARY;
        argv.push_back(bin.data());
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage ru = {};
    if (wait4(pid, &status, 0, &ru) != pid) return -1;
    if (maxRssKb) *maxRssKb = ru.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program run over `input` written to a temporary file: its exit
// status, the WAV it wrote and its error output. The files are removed.
struct ToolRun {
    int status = -1;
    std::vector<uint8_t> wav;
    std::string errors;
};

inline ToolRun RunDecoderOn(const std::vector<uint8_t>& input, const std::string& name,
                            const std::vector<std::string>& options = {}) {
    const std::string in = TempPath(name + ".aac"), wavPath = TempPath(name + ".wav"),
                      errPath = TempPath(name + ".err");
    ToolRun run;
    if (WriteAll(in, input)) {
        std::vector<std::string> args = options;
        args.push_back(in);
        args.push_back(wavPath);
        run.status = RunDecoder(args, "", nullptr, errPath);
        run.wav = ReadAll(wavPath);
        const std::vector<uint8_t> err = ReadAll(errPath);
        run.errors.assign(err.begin(), err.end());
    }
    remove(in.c_str());
    remove(wavPath.c_str());
    remove(errPath.c_str());
    return run;
}

}  // namespace aactest

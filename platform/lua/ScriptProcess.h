#pragma once
// Scripts from a download run in a child process of their own: a small
// runner program started for the run and ended after it, under system limits
// set before it reads any script (CPU seconds, address space, no file
// writing, a few open files, no descriptor inherited but one pipe, no
// environment but the module path) and a wall-clock deadline after which the
// parent kills it. The runner keeps the in-process sandbox (LuaState) and
// sends back over the pipe only the result and a few capped, escaped log
// lines, which the parent checks again. Whatever the script does, the caller
// gets an outcome within the deadline.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/lua/LuaState.h"

namespace plua {

struct ScriptProcessLimits {
    int cpuSeconds = 2;
    size_t addressSpaceBytes = 256u << 20;
    int maxOpenFiles = 16;
    double deadlineSeconds = 3;
    LuaLimits lua;
};

struct ScriptOutcome {
    enum class Ending {
        Finished,     // the module ran to its end
        ScriptError,  // an ordinary error in the script
        Stopped,      // a bound of the sandbox stopped it
        Crashed,      // the runner died of its own fault or a system limit, or gave no answer
        Killed,       // the deadline passed
        NotStarted,   // no runner could be started
        Signalled,    // someone else ended the runner with a signal
    };
    Ending ending = Ending::NotStarted;
    std::string result;            // the module's value as text
    std::string error;             // why it did not finish
    std::vector<std::string> log;  // what `print` wrote
    double cpuSeconds = 0;         // processor time the runner used
    double cpuLimitSeconds = 0;    // its limit
    // Used more than half its processor time: such a run, however it ended,
    // holds up every launch it is repeated at.
    bool overspent() const { return cpuLimitSeconds > 0 && cpuSeconds > cpuLimitSeconds / 2; }
    // A run that must not be repeated. A runner ended from outside counts
    // too: the run did not complete, and what provoked the signal (the
    // system's memory killer, say) cannot be told apart.
    bool misbehaved() const {
        return ending == Ending::Stopped || ending == Ending::Crashed || ending == Ending::Killed ||
               ending == Ending::Signalled || overspent();
    }
};

const char* EndingName(ScriptOutcome::Ending ending);

// Runs `require(module)` with modules from `folder` only, in the runner.
ScriptOutcome RunScriptInChild(const std::string& folder, const std::string& module,
                               const ScriptProcessLimits& limits);

// The runner program: beside the running program, else the one the build
// made; tests and installs may set another.
std::string ScriptRunnerPath();
void SetScriptRunnerPath(const std::string& path);

// The runner's side: runs the module as the arguments say and writes the
// answer to descriptor `out`. Answers the runner's exit status.
int ScriptRunnerMain(int argc, char** argv, int out);

}  // namespace plua

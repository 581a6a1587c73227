// The script runner: started by the app for one run of downloaded scripts,
// under the limits the app set (see ScriptProcess.h); answers on descriptor 3.
#include "platform/lua/ScriptProcess.h"

int main(int argc, char** argv) {
    return plua::ScriptRunnerMain(argc, argv, 3);
}

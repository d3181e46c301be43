// The command handlers. Each takes the arguments after its command word and returns the
// process exit code: 0 success, 1 failure of the work, 2 bad usage.
#pragma once

#include <string>
#include <vector>

namespace cmd {

using Args = std::vector<std::string>;

int runStamp(const Args& args);
int runVerify(const Args& args);
int runServe(const Args& args);
int runIPPSelftest(const Args& args);
int runPendingList(const Args& args);
int runTrayStatus(const Args& args);
int runMenubar(const Args& args);
int runConfig(const Args& args);
int runSetup(const Args& args);
int runKeyDialog(const Args& args);
int runInstallerAccount(const Args& args);
int runValidateKey(const Args& args);
// Windows ignores the arguments; elsewhere they choose the helper address for CUPS.
int runInstallPrinter(const Args& args);
int runInstallPrinterWindows();
int runInstallMacOS(const Args& args);
int runMacKeySetup(const Args& args);
int runVersion(const Args& args);
int runHelp(const Args& args);

}  // namespace cmd

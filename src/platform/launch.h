#pragma once
// Starting library entries the launcher runs itself (Windows programs,
// emulators, Flatpaks, AppImages, installers) and following the one process
// tracked at a time. Steam and other launchers' entries go through
// steam_uris.h instead.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux_bridge.h"

namespace ql {

struct GameEntry;
struct LauncherConfig;
struct GpuCapabilities;

// The one tracked game or installer. A plain record: destroying or copying it
// never closes the handle; pollRunningProcess / closeProcessHandle do.
struct RunningProcess {
    std::string gameId;           // empty for an installer
    std::string title;            // entry title, or "Installer: " + target
    int64_t startedEpoch = 0;
    bool isInstaller = false;
    std::string installerTarget;  // games sub-folder an installer fills
    bool running = false;
    void* processHandle = nullptr;  // real Windows process handle, or null
    uint32_t processId = 0;         // Windows process id (0 for a Linux program)

    // A Linux program started under Wine has no Windows handle; it is
    // followed through the id bash writes to pidFile and /proc.
    std::string pidFile;            // Windows path; empty when not used
    uint32_t linuxPid = 0;          // 0 until the id has been read
    uint64_t linuxStartTime = 0;    // /proc start time, rules out a reused id
    uint64_t pidWaitUntilMs = 0;    // GetTickCount64 deadline for the id to appear
};

// How long a tracked bash start may take to write its id before the
// no-handle rule (ended at once) applies.
constexpr uint64_t kLinuxPidWaitMs = 3000;

// Chooses the road by the entry's source and starts it. mapping is the
// active controller's SDL mapping line (SDL_GAMECONTROLLERCONFIG).
bool launchGameProcess(const GameEntry& entry, const std::string& root, const LauncherConfig& config,
                       const GpuCapabilities& gpu, RunningProcess& out, std::string& error,
                       const std::string& mapping = std::string());
bool launchGameProcess(const LinuxHost& host, const GameEntry& entry, const std::string& root,
                       const LauncherConfig& config, const GpuCapabilities& gpu, RunningProcess& out,
                       std::string& error, const std::string& mapping = std::string());

// Who reads an emulator's arguments: a Windows program (command-line rules of
// CommandLineToArgvW, where only double quotes count) or bash (POSIX quoting).
enum class ArgsRoad { Windows, Posix };

// "{rom}" (first occurrence) replaced by romPath; the path is put in double
// quotes where the template does not already quote the placeholder. An empty
// template counts as "\"{rom}\""; without a placeholder the quoted path is appended.
// On the Windows road only unescaped double quotes decide, and the path is
// quoted by quoteWindowsArgument; on the POSIX road single quotes and
// backslashes count as bash reads them.
std::string expandRomArgs(const std::string& argsTemplate, const std::string& romPath, ArgsRoad road);

// The ROM path as it is written into a Linux emulator's arguments: Linux form,
// with \ " $ ` escaped so it stays literal inside double quotes.
std::string romPathShellForm(const std::string& romPath);

// Variables given to a started Windows program, in the order they are applied.
std::vector<std::pair<std::string, std::string>> buildLaunchEnvVars(const GameEntry& entry,
                                                                    const GpuCapabilities& gpu,
                                                                    bool underWine,
                                                                    const std::string& mapping);

// A UTF-16 environment block: base (NAME=VALUE strings) with the pairs applied
// in order (names compared without letter case), sorted as Windows requires,
// ending with an empty string.
std::wstring buildEnvironmentBlock(const std::vector<std::wstring>& base,
                                   const std::vector<std::pair<std::string, std::string>>& vars);
// The launcher's own environment as NAME=VALUE strings.
std::vector<std::wstring> currentEnvironmentStrings();

// Runs a launcher script with the host bash and tracks it.
bool launchBashScriptProcess(const std::string& scriptPath, const GameEntry& entry, RunningProcess& out,
                             std::string& error);
bool launchBashScriptProcess(const LinuxHost& host, const std::string& scriptPath, const GameEntry& entry,
                             RunningProcess& out, std::string& error);

// Runs an installer with root\gamesFolderRel\targetName as its folder (created,
// and put on the clipboard). Refused while another process is tracked.
bool launchInstallerProcess(const std::string& installerPath, const std::string& targetName,
                            const std::string& root, const std::string& gamesFolderRel, RunningProcess& out,
                            std::string& error);

// True while the tracked process runs; on its end the handle is closed and
// `running` cleared. Never blocks.
bool pollRunningProcess(RunningProcess& p);

// Stops following (shutdown): closes the handle, clears `running`.
void closeProcessHandle(RunningProcess& p);

}  // namespace ql

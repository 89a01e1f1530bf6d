// launch: starts one library entry of a portable folder through
// launchGameProcess, polls it like the frame loop until it ends, and prints
// the error or the seconds it ran. launch-exe does the same for a loose
// executable (or, with --appimage / --flatpak, a Linux program) without a library.

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "library/library_file.h"
#include "library/records.h"
#include "platform/command_line.h"
#include "platform/gpu.h"
#include "platform/host.h"
#include "platform/launch.h"
#include "platform/linux_bridge.h"
#include "tool/tool.h"

namespace {

using ql::tool::printLine;

// Flatpak is tested first, by store or by URI prefix, so an entry that also has isAppImage set
// still reads "flatpak". The result is only printed; launchGameProcess gets the entry itself.
const char* roadOf(const ql::GameEntry& e) {
    if (e.sourceStore == "flatpak" || e.launchUri.rfind("flatpak:", 0) == 0) return "flatpak";
    if (e.sourceStore == "rom") return "rom";
    if (e.isAppImage) return "appimage";
    return "windows";
}

struct Options {
    std::string mapping;
    double timeoutSeconds = 0;  // 0 = wait for the end
};

// Consumes --mapping LINE and --timeout SECONDS; the rest stays positional.
std::vector<std::string> parseOptions(const std::vector<std::string>& args, Options& opt) {
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        // An option counts only when a value follows it. A trailing "--timeout" falls through to
        // the positionals, so "launch root id --timeout" yields three of them and cmdLaunch prints
        // its usage.
        if (args[i] == "--mapping" && i + 1 < args.size())
            opt.mapping = args[++i];
        else if (args[i] == "--timeout" && i + 1 < args.size())
            opt.timeoutSeconds = std::atof(args[++i].c_str());
        else
            rest.push_back(args[i]);
    }
    return rest;
}

// Returns 0 once the program has ended, 1 when the launch failed and 3 when the time-out stopped
// the following; the callers pass this on as their own result, beside their 2 for wrong usage.
int runAndFollow(const ql::GameEntry& entry, const std::string& root, const ql::LauncherConfig& config,
                 const Options& opt) {
    ql::GpuCapabilities gpu = ql::detectHostGpu("", "");
    ql::RunningProcess p;
    std::string error;
    printLine("launching " + entry.id + " (" + entry.title + ") road=" + roadOf(entry));
    if (!ql::launchGameProcess(entry, root, config, gpu, p, error, opt.mapping)) {
        printLine("error: " + error);
        return 1;
    }
    printLine(std::string("started: windows-pid=") + std::to_string(p.processId) +
              (p.processHandle ? " (handle)" : " (no handle; following the Linux id)"));
    ULONGLONG start = GetTickCount64();
    bool announcedPid = false;
    while (ql::pollRunningProcess(p)) {
        // The Linux id may still be 0 after the start, so it is looked at after each poll and
        // printed once, when first known.
        if (!announcedPid && p.linuxPid != 0) {
            printLine("linux-pid=" + std::to_string(p.linuxPid));
            announcedPid = true;
        }
        // Ticks are milliseconds, and dividing by 1000.0 keeps fractions, so "--timeout 0.5"
        // works. The test runs once per 100 ms turn, so the stop comes slightly after the limit.
        if (opt.timeoutSeconds > 0 && (GetTickCount64() - start) / 1000.0 > opt.timeoutSeconds) {
            ql::closeProcessHandle(p);
            printLine("still running after the time-out; stopped following it");
            return 3;
        }
        Sleep(100);
    }
    // A difference of wall-clock times can be negative if the clock is set back during the run;
    // the count of seconds is then printed as 0.
    int64_t seconds = ql::nowEpochSeconds() - p.startedEpoch;
    printLine("ended after " + std::to_string(seconds < 0 ? 0 : seconds) + " s (" + ql::formatPlaytime(seconds) + ")");
    return 0;
}

int cmdLaunch(const std::vector<std::string>& args) {
    Options opt;
    std::vector<std::string> pos = parseOptions(args, opt);
    if (pos.size() != 2) {
        printLine("usage: launch <portable-root> <entry-id> [--mapping LINE] [--timeout SECONDS]");
        return 2;
    }
    const std::string& root = pos[0];
    ql::LauncherConfig config;
    std::vector<ql::GameEntry> games;
    if (!ql::loadLibrary(root, config, games)) {
        printLine("error: could not load the library of " + root);
        return 1;
    }
    for (const ql::GameEntry& e : games)
        if (e.id == pos[1]) return runAndFollow(e, root, config, opt);
    printLine("error: no entry with id " + pos[1]);
    return 1;
}

int cmdLaunchExe(const std::vector<std::string>& args) {
    Options opt;
    std::vector<std::string> pos = parseOptions(args, opt);
    if (pos.empty()) {
        printLine("usage: launch-exe [--appimage|--flatpak] <program-or-app-id> [arguments...] [--timeout S]");
        return 2;
    }
    ql::GameEntry e;
    size_t first = 0;
    // The switch is recognised only as the first positional; further on it is an ordinary argument
    // for the program. Options are already taken out, so "--timeout 5 --appimage x" still finds it
    // first.
    if (pos[0] == "--appimage" || pos[0] == "--flatpak") {
        // An empty list makes the call print the usage and return 2, so it goes no deeper.
        if (pos.size() < 2) return cmdLaunchExe({});
        if (pos[0] == "--appimage")
            e.isAppImage = true;
        else
            e.sourceStore = "flatpak";
        first = 1;
    }
    const std::string& target = pos[first];
    // Each argument stays one argument: Windows quoting, or shell quoting on the Linux roads.
    bool onLinux = e.isAppImage || !e.sourceStore.empty();
    for (size_t i = first + 1; i < pos.size(); ++i) {
        std::string arg = onLinux ? ql::shSingleQuoteLocal(pos[i]) : ql::quoteWindowsArgument(pos[i]);
        e.launchArgs += (e.launchArgs.empty() ? "" : " ") + arg;
    }
    e.id = ql::makeSlug(target);
    e.title = target;
    // Each kind of target fills different fields: a Flatpak id goes whole into exeRel, an AppImage
    // path whole into hostInstallDir, and a Windows path is split over both.
    if (e.sourceStore == "flatpak") {
        e.exeRel = target;
    } else if (e.isAppImage) {
        e.hostInstallDir = target;
    } else {
        // Either slash splits the path: "C:\Games\a.exe" gives "C:\Games" and "a.exe", while a
        // bare "a.exe" gets "." as its folder.
        size_t slash = target.find_last_of("\\/");
        e.hostInstallDir = slash == std::string::npos ? "." : target.substr(0, slash);
        e.exeRel = slash == std::string::npos ? target : target.substr(slash + 1);
    }
    ql::LauncherConfig config;
    return runAndFollow(e, ql::getPortableRoot(), config, opt);
}

// The handlers have internal linkage, so the rest of the tool can reach them only through the
// addresses given to these two static objects.
ql::tool::Command regLaunch("launch", "<portable-root> <entry-id> [--mapping LINE] [--timeout SECONDS]", &cmdLaunch);
ql::tool::Command regLaunchExe("launch-exe", "[--appimage|--flatpak] <program-or-app-id> [arguments...]",
                               &cmdLaunchExe);

}  // namespace

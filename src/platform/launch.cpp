// Game launching and process tracking.
//
//   --- ROM arguments ---
//   --- Environment ---
//   --- Tracked starts ---
//   --- Roads of launchGameProcess ---
//   --- Installer ---
//   --- Polling ---

#include "platform/launch.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "library/records.h"
#include "platform/command_line.h"
#include "platform/fs_nofollow.h"
#include "platform/gpu.h"
#include "platform/host.h"

namespace ql {

namespace {

// Compared with GetLastError after CreateProcessW fails; on a match launchGameProcess tries once
// more through the shell with the "runas" verb, which can ask the user for elevation.
constexpr DWORD kErrorElevationRequired = 740;  // ERROR_ELEVATION_REQUIRED

// An empty path counts as missing, so callers can pass a field that was never filled in. The entry
// may be of any kind, so a folder passes too.
bool exists(const std::string& path) {
    return !path.empty() && fsEntryKindNoFollow(path) != FsEntryKind::None;
}

// Works on UTF-16 paths, so names outside the ANSI code page survive. By the rules of
// std::filesystem an absolute second part replaces the first ("E:\Q" with "D:\Games" gives
// "D:\Games"), and an empty one leaves only a trailing separator, so an empty folder in a chain of
// joins does no harm.
std::string joinPath(const std::string& a, const std::string& b) {
    std::filesystem::path p(utf8ToWide(a));
    p /= std::filesystem::path(utf8ToWide(b));
    return wideToUtf8(p.wstring());
}

std::string parentOf(const std::string& path) {
    return wideToUtf8(std::filesystem::path(utf8ToWide(path)).parent_path().wstring());
}

// The result keeps its dot: "E:\emu\Foo.AppImage" gives ".appimage". Only A to Z are lowered, so
// the outcome does not depend on the locale.
std::string lowerExtension(const std::string& path) {
    std::string ext = wideToUtf8(std::filesystem::path(utf8ToWide(path)).extension().wstring());
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return ext;
}

std::string withExtraArgs(std::string args, const std::string& more) {
    if (!more.empty()) args += " " + more;
    return args;
}

// Drops what the record knows of a Linux program followed by its id file.
void clearLinuxTracking(RunningProcess& p) {
    // Only the record is changed; the id file on disk stays. A caller that wants the file gone
    // must remove it first, while pidFile still holds its path.
    p.pidFile.clear();
    p.linuxPid = 0;
    p.linuxStartTime = 0;
    p.pidWaitUntilMs = 0;
}

// What every successful start writes into the record (installerTarget stays).
void fillTracked(RunningProcess& out, const GameEntry& entry, void* handle, uint32_t pid) {
    // The record takes over the handle, which pollRunningProcess or closeProcessHandle closes
    // later. It may be null for a script start; the caller then has to fill in pidFile and the
    // wait limit after this call, because the call clears them.
    out.gameId = entry.id;
    out.title = entry.title;
    out.startedEpoch = nowEpochSeconds();
    out.isInstaller = false;
    out.running = true;
    out.processHandle = handle;
    out.processId = pid;
    clearLinuxTracking(out);
}

// Starts a script with the host bash, kept track of. A real handle is used
// when Wine gives one; otherwise the id bash writes beside the scripts.
bool startTrackedScript(const std::wstring& bash, const std::string& scriptPath, const GameEntry& entry,
                        RunningProcess& out) {
    // The id file lies in the script's own folder under a fixed name, so scripts in the same
    // folder share it.
    const std::string pidFile = parentOf(scriptPath) + "\\.launch.pid";
    // A stale id must not be taken for the new run (a link there is removed itself).
    removeTreeNoFollow(pidFile);
    // The script's "exec >" would write through a link at the log's name.
    const std::string log = parentOf(scriptPath) + "\\last_appimage.log";
    if (isLinkOrReparsePoint(log)) removeTreeNoFollow(log);
    BashStartResult started;
    if (!startHiddenBash(bash, trackedBashScriptCommandLine(bash, scriptPath, pidFile), true, started))
        return false;
    fillTracked(out, entry, started.processHandle, started.processId);
    // With a handle, polling waits on the process itself and needs no id file. Without one, the id
    // file may appear only some time after the start, so a deadline tells "not written yet" from
    // "never written".
    if (!started.processHandle) {
        out.pidFile = pidFile;
        out.pidWaitUntilMs = GetTickCount64() + kLinuxPidWaitMs;
    }
    return true;
}

// Finds the host bash and starts the script through it; each road words the
// two failures its own way.
bool startScriptWithHostBash(const LinuxHost& host, const std::string& scriptPath, const GameEntry& entry,
                             RunningProcess& out, const char* noBashError, const char* noStartError,
                             std::string& error) {
    // The record is written only by a successful start, so both failure returns leave it as it was
    // and set only the error text.
    std::wstring bash = findHostBash(host);
    if (bash.empty()) {
        error = noBashError;
        return false;
    }
    if (!startTrackedScript(bash, scriptPath, entry, out)) {
        error = noStartError;
        return false;
    }
    return true;
}

std::string linuxFolder(const std::string& root) {
    return root + "\\linux";
}

std::string launchLogPath(const std::string& root) {
    return hostUnixPath(linuxFolder(root) + "\\last_appimage.log");
}

bool namesEqualNoCase(const std::wstring& a, const std::wstring& b) {
    // Ordinal comparison ignores case without any locale's rules, which is how Windows treats
    // environment names. buildEnvironmentBlock sorts by the same comparison, so matching and order
    // agree.
    return CompareStringOrdinal(a.c_str(), (int)a.size(), b.c_str(), (int)b.size(), TRUE) == CSTR_EQUAL;
}

// An id that is not in reverse-domain form could reach "flatpak run" as an option.
bool checkFlatpakAppId(const std::string& appId, std::string& error) {
    if (isReverseDomainAppId(appId)) return true;
    error = "Invalid Flatpak app id \"" + appId + "\": expected a name such as org.example.Game.";
    return false;
}

// Accepts "C:\x", "C:/x" and "\\server\share". Refuses "C:x", which depends on the current folder
// of drive C, and "\x", which depends on the current drive.
bool isFullyQualifiedWindowsPath(const std::string& path) {
    if (path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
        path[1] == ':' && (path[2] == '\\' || path[2] == '/'))
        return true;
    return path.size() >= 3 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
}

// The Linux path an AppImage is started by. A relative one would be looked
// up on PATH or taken from bash's folder, so only a full path whose Linux
// form is absolute is accepted.
bool appImageHostPath(const std::string& windowsPath, std::string& unixPath, std::string& error) {
    // The Windows form is tested before conversion, so a relative path never reaches hostUnixPath;
    // it becomes an empty string and falls through to the error.
    unixPath = isFullyQualifiedWindowsPath(windowsPath) ? hostUnixPath(windowsPath) : std::string();
    if (!unixPath.empty() && unixPath[0] == '/') return true;
    error = "AppImage path is not absolute: " + windowsPath;
    return false;
}

// Closes no handle: pollRunningProcess does that before calling here. The file must be removed
// before clearLinuxTracking empties its path.
void endTracking(RunningProcess& p) {
    if (!p.pidFile.empty()) removeTreeNoFollow(p.pidFile);
    p.running = false;
    clearLinuxTracking(p);
}

}  // namespace

// --- ROM arguments ---

namespace {

// The path as it stands inside a template's own double quotes, by the Windows
// rules: its quotes escaped, and its trailing backslashes doubled when the
// template's closing quote follows directly.
std::string windowsQuotedInner(const std::string& path, bool quoteFollows) {
    std::string out;
    size_t backslashes = 0;
    for (char c : path) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // A run of n backslashes before a quote becomes 2n+1: the pairs stand for the original n
        // and the odd one escapes the quote. One backslash and a quote thus come out as three
        // backslashes and a quote.
        if (c == '"') backslashes = backslashes * 2 + 1;
        out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(quoteFollows ? backslashes * 2 : backslashes, '\\');
    return out;
}

// Windows road: only unescaped double quotes open and close a quoted part.
std::string expandForWindows(const std::string& tpl, size_t pos, const std::string& romPath) {
    bool inQuotes = false;
    size_t backslashes = 0;
    // After the loop, inQuotes tells whether the placeholder stands inside a quoted part, and
    // backslashes holds the length of the run directly before it. For -f "{rom}" the quote at
    // index 3 leaves inQuotes true and the count at 0.
    for (size_t i = 0; i < pos; ++i) {
        if (tpl[i] == '\\') {
            ++backslashes;
            continue;
        }
        if (tpl[i] == '"' && backslashes % 2 == 0) inQuotes = !inQuotes;
        backslashes = 0;
    }
    std::string head = tpl.substr(0, pos);
    // The placeholder "{rom}" is five characters long, so the tail starts at pos + 5. The tail is
    // copied as it stands, which means only the first placeholder is replaced.
    const std::string tail = tpl.substr(pos + 5);
    // The template already supplies the quotes here, so adding another pair would end the quoted
    // part early. Only the inner text is escaped, with the trailing backslashes doubled if the
    // template's quote comes next.
    if (inQuotes) return head + windowsQuotedInner(romPath, !tail.empty() && tail[0] == '"') + tail;
    // Backslashes just before the opening quote would escape it: double them.
    head.append(backslashes, '\\');
    return head + quoteWindowsArgument(romPath, true) + tail;
}

// POSIX road: the shell's quote state at the placeholder decides.
std::string expandForPosix(const std::string& tpl, size_t pos, const std::string& romPath) {
    // The path must end up quoted, never as bare words.
    enum class Quote { None, Double, Single } state = Quote::None;
    // Follows the shell's rules up to the placeholder: inside single quotes a backslash is plain
    // text and only another single quote ends the part, while a single quote inside double quotes
    // is an ordinary character.
    for (size_t i = 0; i < pos; ++i) {
        char c = tpl[i];
        if (state == Quote::Single) {
            if (c == '\'') state = Quote::None;
        } else if (c == '\\') {
            // Skips the escaped character, so \" does not change the quote state.
            ++i;
        } else if (c == '"') {
            state = state == Quote::Double ? Quote::None : Quote::Double;
        } else if (c == '\'' && state == Quote::None) {
            state = Quote::Single;
        }
    }
    // The path is inserted unescaped, so it must already be in the form romPathShellForm gives,
    // which is made for double quotes. That is why the single-quoted case switches to double
    // quotes: '{rom}' becomes ''"/r/a.iso"'', which the shell reads as /r/a.iso.
    std::string value;
    switch (state) {
    case Quote::Double: value = romPath; break;
    case Quote::Single: value = "'\"" + romPath + "\"'"; break;  // close, quote, reopen
    case Quote::None: value = "\"" + romPath + "\""; break;
    }
    return tpl.substr(0, pos) + value + tpl.substr(pos + 5);
}

}  // namespace

// An empty template means the quoted path alone. A template without the placeholder gets the path
// appended: on the POSIX road "-fullscreen" with /r/a b.iso gives -fullscreen "/r/a b.iso". The
// Windows road takes the plain Windows path, the POSIX road the result of romPathShellForm.
std::string expandRomArgs(const std::string& argsTemplate, const std::string& romPath, ArgsRoad road) {
    const std::string tpl = argsTemplate.empty() ? std::string("\"{rom}\"") : argsTemplate;
    size_t pos = tpl.find("{rom}");
    if (pos == std::string::npos) {
        if (road == ArgsRoad::Windows) return tpl + " " + quoteWindowsArgument(romPath, true);
        return tpl + " \"" + romPath + "\"";
    }
    return road == ArgsRoad::Windows ? expandForWindows(tpl, pos, romPath) : expandForPosix(tpl, pos, romPath);
}

// Converts to the Linux path first, then escapes the four characters that stay special between
// double quotes: /r/A$B.iso becomes /r/A\$B.iso. Without this the shell would expand $B. The
// quotes themselves are added by expandRomArgs.
std::string romPathShellForm(const std::string& romPath) {
    std::string out;
    for (char c : hostUnixPath(romPath)) {
        if (c == '\\' || c == '"' || c == '$' || c == '`') out += '\\';
        out += c;
    }
    return out;
}

// --- Environment ---

std::vector<std::pair<std::string, std::string>> buildLaunchEnvVars(const GameEntry& entry,
                                                                    const GpuCapabilities& gpu,
                                                                    bool underWine,
                                                                    const std::string& mapping) {
    // Order is priority: buildEnvironmentBlock lets a later value replace an earlier one of the
    // same name.
    std::vector<std::pair<std::string, std::string>> vars;
    for (const auto& kv : buildUpscalerEnvVars(entry, gpu, underWine)) vars.emplace_back(kv.first, kv.second);
    if (entry.controllerAutoFix) {
        vars.emplace_back("SDL_JOYSTICK_HIDAPI", "1");
        vars.emplace_back("SDL_GAMECONTROLLER_USE_BUTTON_LABELS", "0");
        if (!mapping.empty()) vars.emplace_back("SDL_GAMECONTROLLERCONFIG", mapping);
        if (underWine) vars.emplace_back("PROTON_ENABLE_HIDRAW", "1");
    }
    // The entry's own variables come last, so what is set there wins over the upscaler and
    // controller values above.
    for (auto& kv : parseEnvVars(entry.envVars)) vars.push_back(std::move(kv));
    return vars;
}

std::vector<std::wstring> currentEnvironmentStrings() {
    std::vector<std::wstring> out;
    wchar_t* block = GetEnvironmentStringsW();
    if (!block) return out;
    // The block is a run of zero-terminated strings closed by an empty one; stepping by length
    // plus one lands on the next string, and an empty string ends the loop.
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1) out.emplace_back(p);
    FreeEnvironmentStringsW(block);
    return out;
}

std::wstring buildEnvironmentBlock(const std::vector<std::wstring>& base,
                                   const std::vector<std::pair<std::string, std::string>>& vars) {
    struct Var {
        std::wstring name, value;
    };
    // Each pair in vars replaces a base variable of the same name or is added. The spelling
    // already present is kept: "Path=C:\a" with PATH set to C:\b becomes "Path=C:\b", not a second
    // entry.
    std::vector<Var> env;
    for (const std::wstring& s : base) {
        // Names may begin with '=' (the per-drive folders): the separator is
        // the first '=' after the first character.
        size_t eq = s.find(L'=', 1);
        // A string with no separator is dropped. For "=C:=C:\games" the search from index 1 finds
        // the '=' at index 3, giving the name "=C:" and the value "C:\games".
        if (eq == std::wstring::npos) continue;
        env.push_back({s.substr(0, eq), s.substr(eq + 1)});
    }
    for (const auto& [name, value] : vars) {
        std::wstring n = utf8ToWide(name), v = utf8ToWide(value);
        auto it = std::find_if(env.begin(), env.end(), [&](const Var& e) { return namesEqualNoCase(e.name, n); });
        if (it != env.end())
            it->value = v;
        else
            env.push_back({n, v});
    }
    // Windows expects the block sorted by name, without regard to case or locale.
    std::stable_sort(env.begin(), env.end(), [](const Var& a, const Var& b) {
        return CompareStringOrdinal(a.name.c_str(), (int)a.name.size(), b.name.c_str(), (int)b.name.size(), TRUE) ==
               CSTR_LESS_THAN;
    });
    std::wstring block;
    for (const Var& e : env) {
        block += e.name;
        block += L'=';
        block += e.value;
        block += L'\0';
    }
    // Each string brings its own zero and one more closes the block. With no strings at all, this
    // extra zero makes up the two that an empty Unicode block needs.
    if (block.empty()) block += L'\0';
    block += L'\0';
    return block;
}

// --- Tracked starts ---

bool launchBashScriptProcess(const std::string& scriptPath, const GameEntry& entry, RunningProcess& out,
                             std::string& error) {
    return launchBashScriptProcess(LinuxHost::detect(), scriptPath, entry, out, error);
}

bool launchBashScriptProcess(const LinuxHost& host, const std::string& scriptPath, const GameEntry& entry,
                             RunningProcess& out, std::string& error) {
    // Refused before any search for bash, since the script can run only on a Linux host. The
    // Flatpak roads have written their script by this point.
    if (!host.underWine) {
        error = "Linux Flatpak / AppImage programs run on Linux / SteamOS (not native Windows).";
        return false;
    }
    return startScriptWithHostBash(host, scriptPath, entry, out,
                                   "Could not locate Linux /bin/bash via Z:\\ drive under Proton.",
                                   "Could not start Linux /bin/bash under Proton.", error);
}

// --- Roads of launchGameProcess ---

bool launchGameProcess(const GameEntry& entry, const std::string& root, const LauncherConfig& config,
                       const GpuCapabilities& gpu, RunningProcess& out, std::string& error,
                       const std::string& mapping) {
    return launchGameProcess(LinuxHost::detect(), entry, root, config, gpu, out, error, mapping);
}

// Picks one road by the entry's source and the kind of program, and fills the record only when a
// start succeeds. Flatpak and AppImage programs go through a generated script in the "linux"
// folder and the host bash; other programs are started directly. The order of the tests matters: a
// "flatpak:" launch URI wins over the ROM road.
bool launchGameProcess(const LinuxHost& host, const GameEntry& entry, const std::string& root,
                       const LauncherConfig& config, const GpuCapabilities& gpu, RunningProcess& out,
                       std::string& error, const std::string& mapping) {
    // Flatpak road.
    if (entry.sourceStore == "flatpak" || entry.launchUri.rfind("flatpak:", 0) == 0) {
        // "flatpak:" is eight characters, so "flatpak:org.example.Game" yields "org.example.Game".
        // An entry marked only by its store carries the id in exeRel.
        std::string appId = entry.launchUri.rfind("flatpak:", 0) == 0 ? entry.launchUri.substr(8) : entry.exeRel;
        if (!checkFlatpakAppId(appId, error)) return false;
        const std::string script = linuxFolder(root) + "\\.launch_flatpak.sh";
        if (!writeFlatpakLauncherScript(script, appId, "", launchLogPath(root), entry, error)) return false;
        return launchBashScriptProcess(host, script, entry, out, error);
    }

    // ROM road.
    if (entry.sourceStore == "rom") {
        const EmulatorProfile* profile = nullptr;
        // The first profile with the entry's emulator id wins. A missing profile and one with an
        // empty path end in the same error.
        for (const EmulatorProfile& p : config.emulators) {
            if (p.id == entry.emulatorId) {
                profile = &p;
                break;
            }
        }
        if (!profile || profile->emulatorPath.empty()) {
            error = "No emulator configured for " + (entry.platformTag.empty() ? entry.emulatorId : entry.platformTag) +
                    ". Set its emulator path in ROMs & Emulators (Settings / Add Game).";
            return false;
        }
        if (!exists(entry.romPath)) {
            error = "ROM file not found: " + entry.romPath;
            return false;
        }
        // The emulator path decides how it runs: a "flatpak:" prefix, an .appimage extension, or
        // otherwise a Windows program. The first two need the ROM path in shell form, the last in
        // Windows form.
        const std::string& emu = profile->emulatorPath;
        if (emu.rfind("flatpak:", 0) == 0) {
            if (!checkFlatpakAppId(emu.substr(8), error)) return false;
            const std::string script = linuxFolder(root) + "\\.launch_rom_flatpak.sh";
            std::string extra =
                expandRomArgs(profile->argsTemplate, romPathShellForm(entry.romPath), ArgsRoad::Posix);
            if (!writeFlatpakLauncherScript(script, emu.substr(8), extra, launchLogPath(root), entry, error))
                return false;
            return launchBashScriptProcess(host, script, entry, out, error);
        }
        if (lowerExtension(emu) == ".appimage") {
            std::string emuUnix;
            if (!appImageHostPath(emu, emuUnix, error)) return false;
            // The script writer reads its settings from an entry, so the emulator is described in
            // a copy. The copy keeps the game's id and title, so the run is tracked as the game
            // and not as the emulator.
            GameEntry copy = entry;
            copy.isAppImage = true;
            copy.hostInstallDir = emu;
            copy.launchArgs = withExtraArgs(
                expandRomArgs(profile->argsTemplate, romPathShellForm(entry.romPath), ArgsRoad::Posix), entry.launchArgs);
            const std::string script = linuxFolder(root) + "\\.launch_appimage.sh";
            if (!writeAppImageLauncherScript(script, emuUnix, hostUnixPath(parentOf(emu)), launchLogPath(root),
                                             copy, error))
                return false;
            return launchBashScriptProcess(host, script, copy, out, error);
        }
        GameEntry copy = entry;
        // The changed store name keeps the nested call off the ROM road, which would otherwise
        // recurse without end, and makes it take hostInstallDir as the full program path.
        copy.sourceStore = "emu_direct";
        copy.hostInstallDir = emu;
        copy.launchArgs =
            withExtraArgs(expandRomArgs(profile->argsTemplate, entry.romPath, ArgsRoad::Windows), entry.launchArgs);
        // The controller mapping is passed on empty, so no SDL_GAMECONTROLLERCONFIG is added from
        // it for an emulator started this way.
        return launchGameProcess(host, copy, root, config, gpu, out, error, std::string());
    }

    // Program path.
    std::string program;
    // The more specific cases come first. With root "E:\Q", an AppImage in folder "Foo" resolves
    // to E:\Q\Apps\Foo\<exeRel>, and with folder "." to E:\Q\Apps\<exeRel>. Steam entries skip the
    // install-folder case and are looked up under the games folder.
    if (entry.sourceStore == "emu_direct") {
        program = entry.hostInstallDir;
    } else if (entry.isAppImage) {
        if (!entry.hostInstallDir.empty())
            program = entry.hostInstallDir;
        else if (!entry.folderRel.empty() && entry.folderRel != ".")
            program = joinPath(joinPath(joinPath(root, "Apps"), entry.folderRel), entry.exeRel);
        else
            program = joinPath(joinPath(root, "Apps"), entry.exeRel);
    } else if (!entry.hostInstallDir.empty() && !entry.exeRel.empty() && !entry.isSteamGame) {
        program = joinPath(entry.hostInstallDir, entry.exeRel);
    } else {
        program = joinPath(joinPath(joinPath(root, config.gamesFolderRel), entry.folderRel), entry.exeRel);
    }
    if (!exists(program)) {
        error = "Executable not found: " + program;
        return false;
    }
    // The program starts in its own folder, so files it opens by relative path are looked for
    // beside it.
    const std::string workDir = parentOf(program);

    // AppImage road.
    if (entry.isAppImage) {
        if (!host.underWine) {
            error = "AppImage programs run natively on Linux / SteamOS (not Windows).";
            return false;
        }
        std::string programUnix;
        if (!appImageHostPath(program, programUnix, error)) return false;
        const std::string script = linuxFolder(root) + "\\.launch_appimage.sh";
        if (!writeAppImageLauncherScript(script, programUnix, hostUnixPath(workDir), launchLogPath(root), entry,
                                         error))
            return false;
        // Calls the shared helper directly, not launchBashScriptProcess, to give this road its own
        // error texts; the Wine check that function makes has been done above.
        return startScriptWithHostBash(
            host, script, entry, out,
            "Could not locate Linux /bin/bash via Z:\\ drive under Proton. Run native Lumaro-linux instead.",
            "Proton blocked direct Linux /bin/bash execution. Build & run native Lumaro-linux "
            "(bash linux/setup_linux_and_steam.sh).",
            error);
    }

    // Windows road.
    std::string commandLine = withExtraArgs(quoteWindowsArgument(program, true), entry.launchArgs);
    // The launcher's own environment is the base. A block passed to CreateProcessW replaces
    // inheritance, so without the base the game would lose PATH, SystemRoot and the rest.
    std::wstring block =
        buildEnvironmentBlock(currentEnvironmentStrings(), buildLaunchEnvVars(entry, gpu, host.underWine, mapping));
    std::wstring wProgram = utf8ToWide(program), wDir = utf8ToWide(workDir), wCmd = utf8ToWide(commandLine);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    // The full program path is passed apart from the command line, so Windows does not search for
    // it. The command line must be a writable buffer, and CREATE_UNICODE_ENVIRONMENT is needed
    // because the block is UTF-16.
    if (CreateProcessW(wProgram.c_str(), wCmd.data(), nullptr, nullptr, FALSE,
                       CREATE_DEFAULT_ERROR_MODE | CREATE_UNICODE_ENVIRONMENT, block.data(), wDir.c_str(), &si, &pi)) {
        // The thread handle is not needed and would leak; the process handle goes into the record.
        CloseHandle(pi.hThread);
        fillTracked(out, entry, pi.hProcess, pi.dwProcessId);
        return true;
    }
    // Read straight away, before another call can overwrite it. If the elevated attempt fails too,
    // the message below still reports this first code.
    DWORD code = GetLastError();
    if (code == kErrorElevationRequired) {
        // The shell takes no environment block: the elevated game gets the launcher's own.
        std::wstring params = utf8ToWide(entry.launchArgs);
        SHELLEXECUTEINFOW sei{};
        sei.cbSize = sizeof(sei);
        sei.fMask = SEE_MASK_NOCLOSEPROCESS;
        sei.lpVerb = L"runas";
        sei.lpFile = wProgram.c_str();
        sei.lpParameters = params.empty() ? nullptr : params.c_str();
        sei.lpDirectory = wDir.c_str();
        sei.nShow = SW_SHOWNORMAL;
        // The shell can succeed without handing back a process, for example when a running program
        // takes the request. Such a start cannot be polled, so it does not count as one.
        if (ShellExecuteExW(&sei) && sei.hProcess) {
            fillTracked(out, entry, sei.hProcess, GetProcessId(sei.hProcess));
            return true;
        }
    }
    char buf[128];
    std::snprintf(buf, sizeof(buf), "CreateProcessW failed (Win32 error %lu)", (unsigned long)code);
    error = buf;
    return false;
}

// --- Installer ---

bool launchInstallerProcess(const std::string& installerPath, const std::string& targetName,
                            const std::string& root, const std::string& gamesFolderRel, RunningProcess& out,
                            std::string& error) {
    // Taking the record over would lose the tracked game's play time.
    if (out.running) {
        error = "Another process is already running: " + out.title;
        return false;
    }
    if (!exists(installerPath)) {
        error = "Installer file not found: " + installerPath;
        return false;
    }
    // The target folder is created before the start because it is also the installer's working
    // directory. Its full path goes to the clipboard, ready to paste into an installer that asks
    // for a folder.
    const std::string target = joinPath(joinPath(root, gamesFolderRel), targetName);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(utf8ToWide(target)), ec);
    copyTextToClipboard(target);

    std::wstring wFile = utf8ToWide(installerPath), wDir = utf8ToWide(target);
    SHELLEXECUTEINFOW sei{};
    sei.cbSize = sizeof(sei);
    sei.fMask = SEE_MASK_NOCLOSEPROCESS;
    sei.lpVerb = L"open";
    sei.lpFile = wFile.c_str();
    sei.lpDirectory = wDir.c_str();
    sei.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&sei) || !sei.hProcess) {
        error = "Could not start installer (check Windows permissions or file type).";
        return false;
    }
    // The empty game id and isInstaller set this record apart from a game's. The Linux fields are
    // reset so that polling relies on the handle alone.
    out.gameId.clear();
    out.title = "Installer: " + targetName;
    out.startedEpoch = nowEpochSeconds();
    out.isInstaller = true;
    out.installerTarget = targetName;
    out.running = true;
    out.processHandle = sei.hProcess;
    out.processId = GetProcessId(sei.hProcess);
    out.pidFile.clear();
    out.linuxPid = 0;
    out.linuxStartTime = 0;
    out.pidWaitUntilMs = 0;
    return true;
}

// --- Polling ---

bool pollRunningProcess(RunningProcess& p) {
    // Returns true while the program runs. The call that finds it ended cleans up and returns
    // false, and later calls return false at once. It never waits, so it can be called repeatedly.
    if (!p.running) return false;
    if (p.processHandle) {
        // A timeout of zero only asks for the state: WAIT_TIMEOUT means the process has not ended.
        if (WaitForSingleObject(p.processHandle, 0) == WAIT_TIMEOUT) return true;
        CloseHandle(p.processHandle);
        p.processHandle = nullptr;
        endTracking(p);
        return false;
    }
    if (!p.pidFile.empty()) {
        // Zero means the id has not been picked up yet. Once read, it is stored with the process's
        // start time, and later polls no longer need the file.
        if (p.linuxPid == 0) {
            uint32_t pid = 0;
            uint64_t start = 0;
            if (readPidFile(p.pidFile, pid)) {
                if (readLinuxProcessStartTime(pid, start)) {
                    p.linuxPid = pid;
                    p.linuxStartTime = start;
                    return true;
                }
                // The id is there but the process is already gone: it ended.
            } else if (GetTickCount64() < p.pidWaitUntilMs) {
                return true;
            }
        } else {
            uint64_t start = 0;
            // Linux reuses process ids, so the start time must match as well; a different one
            // means the program ended and another process now has its id.
            if (readLinuxProcessStartTime(p.linuxPid, start) && start == p.linuxStartTime) return true;
        }
    }
    // Reached when the program has ended, when no id arrived before the deadline, or when the
    // record has neither a handle nor an id file.
    endTracking(p);
    return false;
}

// Stops tracking without ending the program: closing a handle does not terminate its process.
// Unlike endTracking, it leaves the id file on disk.
void closeProcessHandle(RunningProcess& p) {
    if (p.processHandle) {
        CloseHandle(p.processHandle);
        p.processHandle = nullptr;
    }
    // The pid file stays: the Linux program may still be running.
    p.running = false;
    clearLinuxTracking(p);
}

}  // namespace ql

// Linux bridge: path mapping, the host bash, the generated scripts.
//
//   --- Paths and quoting ---
//   --- Host bash and its hidden start ---
//   --- Environment text ---
//   --- Scripts ---
//   --- Opening folders and web pages ---
//   --- Following Linux processes ---

#include "platform/linux_bridge.h"

#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <cstdlib>

#include "library/records.h"
#include "platform/command_line.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"

namespace ql {

namespace {

bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

bool isDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Writes lines, each followed by a line feed, through a side file moved over
// any earlier script. A link in the script's place is removed (the link
// itself) and replaced, never written through. The scripts are run as
// "bash <script>", so no execute bit is needed.
bool writeScriptLines(const std::string& path, const std::vector<std::string>& lines) {
    // Failing to create the folder isn't reported here. The write below then fails as well, and
    // its false result reaches the caller, which words its own error message.
    std::filesystem::path p(utf8ToWide(path));
    std::error_code ec;
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    if (fsEntryKindNoFollow(path) == FsEntryKind::Link && !removeFileNoFollow(path)) return false;
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    std::string error;
    return writeFileReplacing(path, text, error);
}

// This text opens an "if" that whoever adds it must close with a "fi" line. It runs "true" through
// the client as well as looking for the command, because an installed client may still be unable
// to start anything on the host.
const char* kSteamRuntimeTest =
    "if command -v steam-runtime-launch-client >/dev/null 2>&1 && "
    "steam-runtime-launch-client --alongside-steam --host -- true >/dev/null 2>&1; then";
// Like the Steam test, this leaves an "if" open for the caller to close, and it tries a real host
// command before the route is chosen.
const char* kFlatpakSpawnTest =
    "if command -v flatpak-spawn >/dev/null 2>&1 && flatpak-spawn --host true >/dev/null 2>&1; then";
// Wine's and the Steam runtime's library paths would otherwise be inherited by native programs and
// could make them load the wrong libraries. In the launcher scripts this line stands before the
// entry's own exports, so an entry that sets WINEPREFIX, for example, keeps its value.
const char* kUnsetLauncherVars =
    "unset LD_LIBRARY_PATH LD_PRELOAD STEAM_RUNTIME WINEDLLPATH WINEPREFIX WINEESYNC WINEFSYNC";

// The lines shared by both launcher scripts: MangoHud and the entry's variables.
void appendEntryEnvironment(const GameEntry& entry, std::vector<std::string>& lines) {
    // MANGOHUD is exported before the entry's own variables, so an entry that lists MANGOHUD=0
    // overrides it. When a name is listed twice, the later export wins. Values are single-quoted,
    // so $HOME in a value stays as these five characters and is not expanded.
    if (entry.useMangoHud) lines.push_back("export MANGOHUD=1");
    for (const auto& [name, value] : parseEnvVars(entry.envVars))
        lines.push_back("export " + shSingleQuoteLocal(name) + "=" + shSingleQuoteLocal(value));
}

// The sharing flags let another process go on writing, replacing or deleting the file during the
// read. False means only that the file could not be opened; a read error ends the loop like the
// end of the file, and what was read so far is returned. The cap is tested before each 1024-byte
// read, so the result can exceed it: with a cap of 64, one read may still deliver 1024 bytes.
bool readSmallFile(const std::string& path, std::string& out, size_t cap) {
    HANDLE h = CreateFileW(utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    out.clear();
    char buf[1024];
    DWORD got = 0;
    // /proc files report no size: read until the end.
    while (out.size() < cap && ReadFile(h, buf, sizeof(buf), &got, nullptr) && got > 0) out.append(buf, got);
    CloseHandle(h);
    return true;
}

}  // namespace

// --- Paths and quoting ---

std::string wineToUnixPath(const std::string& path) {
    // Addresses are returned before the drive and slash changes, so a backslash inside one is
    // kept.
    if (startsWith(path, "http://") || startsWith(path, "https://") || startsWith(path, "steam://")) return path;
    std::string out = path;
    if (out.size() >= 2 && (out[0] == 'Z' || out[0] == 'z') && out[1] == ':') out.erase(0, 2);
    for (char& c : out)
        if (c == '\\') c = '/';
    // "Z:" alone becomes empty once the drive is cut off. It means the root of the Linux file
    // system, so "/" is returned in its place.
    if (out.empty()) out = "/";
    return out;
}

// Asks for the whole path first, then drops one trailing name per round until Wine knows what is
// left. If only C:\Games exists, C:\Games\New\a.sh is tried, then C:\Games\New, then C:\Games,
// while tail grows from "a.sh" to "New/a.sh" and is joined to the mapped folder. The output is
// written only when a mapping was found.
bool wineUnixFileName(const std::string& windowsPath, std::string& out) {
    // Wine maps only what exists: missing trailing parts are mapped through
    // their deepest existing parent and appended again.
    using Fn = char*(CDECL*)(LPCWSTR);
    HMODULE k32 = GetModuleHandleW(L"kernel32.dll");
    if (!k32) return false;
    // The function is an extra export of Wine's kernel32. Real Windows lacks it, so it has to be
    // looked up at run time, and a null result means there is nothing to ask.
    auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(k32, "wine_get_unix_file_name")));
    if (!fn) return false;

    std::string head = windowsPath;
    std::string tail;
    for (int guard = 0; guard < 64 && !head.empty(); ++guard) {
        char* mapped = fn(utf8ToWide(head).c_str());
        if (mapped) {
            out = mapped;
            // Wine allocates the returned name on the process heap and leaves it to the caller, so
            // it is copied first and then freed with HeapFree, not free or delete.
            HeapFree(GetProcessHeap(), 0, mapped);
            if (!tail.empty()) {
                if (out.empty() || out.back() != '/') out += '/';
                out += tail;
            }
            return true;
        }
        size_t cut = head.find_last_of("\\/");
        // In C:\Games the last separator is at index 2, so the search ends there with false.
        // Cutting further would leave "C:", which means the current folder of that drive and not
        // its root.
        if (cut == std::string::npos || cut < 3) return false;  // never peel the drive root
        std::string name = head.substr(cut + 1);
        head.erase(cut);
        // A doubled or trailing separator gives an empty name. It is skipped, so no "//" gets into
        // the tail.
        if (!name.empty()) tail = tail.empty() ? name : name + "/" + tail;
    }
    return false;
}

std::string hostUnixPath(const std::string& windowsPath) {
    if (startsWith(windowsPath, "http://") || startsWith(windowsPath, "https://") ||
        startsWith(windowsPath, "steam://"))
        return windowsPath;
    // Z: is left out because Wine's usual Z: is the Linux root, where removing the letter is
    // enough. Relative paths fail this test too and only have their slashes turned.
    bool otherDrive = windowsPath.size() >= 2 && isDriveLetter(windowsPath[0]) && windowsPath[1] == ':' &&
                      windowsPath[0] != 'Z' && windowsPath[0] != 'z';
    if (otherDrive && isRunningUnderWine()) {
        std::string mapped;
        if (wineUnixFileName(windowsPath, mapped)) return mapped;
    }
    // This is also the way out when Wine could not map the other drive: the path then keeps its
    // letter, as in C:/Games.
    return wineToUnixPath(windowsPath);
}

// Nothing can be escaped inside single quotes, so each quote in the text closes the string, adds
// an escaped quote and opens it again: it's becomes 'it'\''s'. Empty text gives '', which bash
// still counts as one empty argument.
std::string shSingleQuoteLocal(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += "'";
    return out;
}

// Only the characters are tested, so a name without a dot passes as well. Bytes outside ASCII fall
// in none of the ranges and are refused.
bool isReverseDomainAppId(const std::string& appId) {
    if (appId.empty() || appId[0] == '-') return false;
    for (unsigned char c : appId) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// --- Host bash and its hidden start ---

LinuxHost LinuxHost::detect() {
    LinuxHost host;
    host.underWine = isRunningUnderWine();
    // Both folders are listed for bash before sh is considered, so sh is chosen only when neither
    // bash path exists.
    host.bashCandidates = {"Z:\\bin\\bash", "Z:\\usr\\bin\\bash", "Z:\\bin\\sh", "Z:\\usr\\bin\\sh"};
    return host;
}

std::wstring findHostBash() {
    return findHostBash(LinuxHost::detect());
}

std::wstring findHostBash(const LinuxHost& host) {
    for (const std::string& candidate : host.bashCandidates)
        if (fsEntryKindNoFollow(candidate) != FsEntryKind::None) return utf8ToWide(candidate);
    return {};
}

// The first word keeps its Windows form, since it names the program to Windows. The script path is
// read by bash itself and so must be in Linux form.
std::wstring bashScriptCommandLine(const std::wstring& bash, const std::string& scriptWindowsPath) {
    std::string line = quoteWindowsArgument(wideToUtf8(bash), true) + " " +
                       quoteWindowsArgument(hostUnixPath(scriptWindowsPath), true);
    return utf8ToWide(line);
}

// Two layers of quoting are built here. Paths are single-quoted for bash first, then the whole
// command is quoted as one Windows argument after -c. The result that bash reads looks like: echo
// $$ > '/a/pid' 2>/dev/null; exec '/bin/bash' '/a/run.sh'. The ";" rather than "&&" is what lets
// the exec follow a failed write.
std::wstring trackedBashScriptCommandLine(const std::wstring& bash, const std::string& scriptWindowsPath,
                                          const std::string& pidFileWindowsPath) {
    std::string bashUtf8 = wideToUtf8(bash);
    // The pid write may fail (read-only folder); the game still starts.
    std::string command = "echo $$ > " + shSingleQuoteLocal(hostUnixPath(pidFileWindowsPath)) +
                          " 2>/dev/null; exec " + shSingleQuoteLocal(hostUnixPath(bashUtf8)) + " " +
                          shSingleQuoteLocal(hostUnixPath(scriptWindowsPath));
    std::string line = quoteWindowsArgument(bashUtf8, true) + " -c " + quoteWindowsArgument(command, true);
    return utf8ToWide(line);
}

// The result is cleared first, so it holds no old handle after a failure. True with a null handle
// means that bash was started but cannot be followed through Windows. When a handle is returned,
// the caller owns it and must close it.
bool startHiddenBash(const std::wstring& bash, const std::wstring& commandLine, bool keepHandle,
                     BashStartResult& result) {
    result = BashStartResult{};
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi{};
    std::wstring cmd = commandLine;  // CreateProcessW may write into it
    if (!CreateProcessW(bash.c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                        &pi))
        return false;
    // Wine hands back zeroed (unusable) values for a Linux program: a handle
    // is real only when it names the process id that came with it.
    bool real = pi.dwProcessId != 0 && pi.hProcess != nullptr && GetProcessId(pi.hProcess) == pi.dwProcessId;
    // Nothing is closed on this path, because the values don't belong to a real process. The start
    // itself succeeded, so the answer is still true.
    if (!real) return true;
    // The thread handle is of no use to callers and is closed in both cases; only the process
    // handle can be passed on.
    if (pi.hThread) CloseHandle(pi.hThread);
    if (keepHandle) {
        result.processHandle = pi.hProcess;
        result.processId = pi.dwProcessId;
    } else {
        CloseHandle(pi.hProcess);
    }
    return true;
}

// --- Environment text ---

std::vector<std::pair<std::string, std::string>> parseEnvVars(const std::string& text) {
    auto trim = [](const std::string& s) {
        // The carriage return is in this set, so text with Windows line ends leaves no stray
        // character at the end of a value.
        const char* ws = " \t\n\v\f\r";
        size_t b = s.find_first_not_of(ws);
        if (b == std::string::npos) return std::string();
        size_t e = s.find_last_not_of(ws);
        return s.substr(b, e - b + 1);
    };
    std::vector<std::pair<std::string, std::string>> out;
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = text.size();
        std::string line = text.substr(lineStart, lineEnd - lineStart);
        size_t partStart = 0;
        while (true) {
            size_t partEnd = line.find(';', partStart);
            std::string part = line.substr(partStart, partEnd == std::string::npos ? std::string::npos
                                                                                   : partEnd - partStart);
            size_t eq = part.find('=');
            if (eq != std::string::npos && eq != 0) {
                // A part such as "  =x" passes the test above, since its "=" is not at position 0,
                // so the name is tested again once trimmed.
                std::string name = trim(part.substr(0, eq));
                if (!name.empty()) out.emplace_back(name, trim(part.substr(eq + 1)));
            }
            if (partEnd == std::string::npos) break;
            partStart = partEnd + 1;
        }
        // For the last line lineEnd is the text size, so this steps past the end and stops the
        // loop.
        lineStart = lineEnd + 1;
    }
    return out;
}

// --- Scripts ---

bool writeFlatpakLauncherScript(const std::string& scriptPath, const std::string& appId,
                                const std::string& extraArgs, const std::string& logPath,
                                const GameEntry& entry, std::string& error) {
    std::string command = "flatpak run " + shSingleQuoteLocal(appId);
    // Both argument texts are added without quotes so that bash splits them into words. They
    // follow the application id because "flatpak run" passes what comes after the id to the
    // application.
    if (!extraArgs.empty()) command += " " + extraArgs;
    if (!entry.launchArgs.empty()) command += " " + entry.launchArgs;

    std::vector<std::string> lines = {
        "#!/usr/bin/env bash",
        "exec > " + shSingleQuoteLocal(logPath) + " 2>&1",
        "echo \"[Lumaro] Launching Flatpak: \"" + shSingleQuoteLocal(appId),
        kUnsetLauncherVars,
    };
    appendEntryEnvironment(entry, lines);
    lines.push_back(kSteamRuntimeTest);
    lines.push_back("  exec steam-runtime-launch-client --alongside-steam --host -- /usr/bin/env -u LD_LIBRARY_PATH "
                    "-u LD_PRELOAD " + command);
    lines.push_back("fi");
    lines.push_back(kFlatpakSpawnTest);
    lines.push_back("  exec flatpak-spawn --host /usr/bin/env -u LD_LIBRARY_PATH -u LD_PRELOAD " + command);
    lines.push_back("fi");
    // GameMode is used only on the direct route; the two host routes above start the command
    // without it.
    if (entry.useGameMode)
        lines.push_back("if command -v gamemoderun >/dev/null 2>&1; then exec gamemoderun " + command + "; fi");
    lines.push_back("exec " + command);

    if (!writeScriptLines(scriptPath, lines)) {
        error = "Could not create Flatpak launcher script: " + scriptPath;
        return false;
    }
    return true;
}

// As in the Flatpak script, the two host routes use exec and never come back. The direct start
// runs the program as a child instead, because the script needs its exit code for the retry, the
// log line and its own result.
bool writeAppImageLauncherScript(const std::string& scriptPath, const std::string& appImage,
                                 const std::string& workDir, const std::string& logPath,
                                 const GameEntry& entry, std::string& error) {
    const std::string q = shSingleQuoteLocal(appImage);
    std::string command = q;
    if (!entry.launchArgs.empty()) command += " " + entry.launchArgs;
    // The script's bash expands this and env takes it as an assignment, so it must stand after
    // env's -u options and before the program. ":-1" fills in 1 only when the variable is unset or
    // empty: a 0 exported from the entry's variables is passed on as 0.
    const std::string envExtract = "APPIMAGE_EXTRACT_AND_RUN=\"${APPIMAGE_EXTRACT_AND_RUN:-1}\" ";

    std::vector<std::string> lines = {
        "#!/usr/bin/env bash",
        "exec > " + shSingleQuoteLocal(logPath) + " 2>&1",
        "echo \"[Lumaro] Launching AppImage: \"" + q,
        "if [ ! -f " + q + " ]; then",
        "  echo \"ERROR: File not found: \"" + q,
        "  exit 127",
        "fi",
        kUnsetLauncherVars,
    };
    appendEntryEnvironment(entry, lines);
    lines.push_back("cd " + shSingleQuoteLocal(workDir) + " || true");
    // Unlike the scripts, the AppImage is executed directly and needs its execute bit. If chmod
    // fails, as on a read-only disk, the start is tried anyway.
    lines.push_back("chmod +x " + q + " 2>/dev/null || true");
    // A forced extract sets the variable at once, which also rules out the retry further down.
    // Otherwise it is set only when /dev/fuse is missing or no libfuse.so.2 turns up in the
    // linker's cache or the three listed paths.
    if (entry.appImageExtractAndRun) {
        lines.push_back("export APPIMAGE_EXTRACT_AND_RUN=1");
    } else {
        lines.push_back("if [ ! -e /dev/fuse ] || ! (ldconfig -p 2>/dev/null | grep -q 'libfuse\\.so\\.2' || "
                        "[ -e /usr/lib/libfuse.so.2 ] || [ -e /usr/lib64/libfuse.so.2 ] || "
                        "[ -e /usr/lib/x86_64-linux-gnu/libfuse.so.2 ]); then");
        lines.push_back("  echo \"[Lumaro] libfuse.so.2 or /dev/fuse unavailable \xE2\x80\x94 using "
                        "APPIMAGE_EXTRACT_AND_RUN=1\"");
        lines.push_back("  export APPIMAGE_EXTRACT_AND_RUN=1");
        lines.push_back("fi");
    }
    lines.push_back(kSteamRuntimeTest);
    lines.push_back("  echo \"[Lumaro] Using steam-runtime-launch-client --host\"");
    lines.push_back("  exec steam-runtime-launch-client --alongside-steam --host -- /usr/bin/env -u LD_LIBRARY_PATH "
                    "-u LD_PRELOAD " + envExtract + command);
    lines.push_back("fi");
    lines.push_back(kFlatpakSpawnTest);
    lines.push_back("  echo \"[Lumaro] Using flatpak-spawn --host\"");
    lines.push_back("  exec flatpak-spawn --host /usr/bin/env -u LD_LIBRARY_PATH -u LD_PRELOAD " + envExtract +
                    command);
    lines.push_back("fi");
    // The start is a shell function so that the retry can call it again. The second call sees the
    // variable exported in between, and "return $?" hands on the program's exit code when
    // gamemoderun was used.
    lines.push_back("run_app() {");
    if (entry.useGameMode) {
        lines.push_back("  if command -v gamemoderun >/dev/null 2>&1; then");
        lines.push_back("    gamemoderun " + command);
        lines.push_back("    return $?");
        lines.push_back("  fi");
    }
    lines.push_back("  " + command);
    lines.push_back("}");
    // The retry is for a start that failed at once (FUSE trouble), never for
    // a game that ran for a while and then ended with an error.
    lines.push_back("START_SECONDS=$SECONDS");
    lines.push_back("run_app");
    lines.push_back("RC=$?");
    // Three things must hold: a failure, extraction not already on, and less than five seconds
    // passed. Exit code 1 after 2 seconds is tried again; the same code after 40 seconds is final.
    // SECONDS is bash's own counter of whole seconds.
    lines.push_back("if [ $RC -ne 0 ] && [ \"${APPIMAGE_EXTRACT_AND_RUN:-0}\" != \"1\" ] && "
                    "[ $((SECONDS - START_SECONDS)) -lt 5 ]; then");
    lines.push_back("  echo \"[Lumaro] Direct launch failed (exit $RC), retrying with APPIMAGE_EXTRACT_AND_RUN=1...\"");
    lines.push_back("  export APPIMAGE_EXTRACT_AND_RUN=1");
    lines.push_back("  run_app");
    lines.push_back("  RC=$?");
    lines.push_back("fi");
    lines.push_back("echo \"[Lumaro] Exited with code $RC\"");
    lines.push_back("exit $RC");

    if (!writeScriptLines(scriptPath, lines)) {
        error = "Could not create AppImage launcher script: " + scriptPath;
        return false;
    }
    return true;
}

// --- Opening folders and web pages ---

bool shellOpenTarget(const std::string& target) {
    // The value returned by ShellExecuteW is not a real handle but a number to compare, so there
    // is nothing to close.
    HINSTANCE r = ShellExecuteW(nullptr, L"open", utf8ToWide(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(r) > 32;
}

void openInFileManager(const std::string& target) {
    openInFileManager(LinuxHost::detect(), getPortableRoot(), target);
}

// Under Wine the target is written into a small script and handed to the host bash. The shell's
// "open" is the fallback when the script can't be written, no bash is found or bash doesn't start,
// and it gets the target in its original form. Once bash has started, a failure inside the script
// is not noticed here.
void openInFileManager(const LinuxHost& host, const std::string& portableRoot, const std::string& target) {
    if (target.empty()) return;
    if (!host.underWine) {
        shellOpenTarget(target);
        return;
    }
    const std::string u = hostUnixPath(target);
    const std::string q = shSingleQuoteLocal(u);
    const bool web = startsWith(u, "http://") || startsWith(u, "https://");
    // The list ends with an open "if", and both branches below must close it with their first
    // "fi".
    std::vector<std::string> lines = {
        "#!/usr/bin/env bash",
        "unset LD_LIBRARY_PATH LD_PRELOAD STEAM_RUNTIME WINEDLLPATH",
        kSteamRuntimeTest,
    };
    if (web) {
        lines.push_back("  exec steam-runtime-launch-client --alongside-steam --host -- /usr/bin/xdg-open " + q);
        lines.push_back("fi");
        lines.push_back(kFlatpakSpawnTest);
        lines.push_back("  exec flatpak-spawn --host xdg-open " + q);
        lines.push_back("fi");
        // The first opener found replaces the shell through exec, so the loop goes on only past
        // missing ones. gio is handled apart because it needs the subcommand "open". If none is
        // installed, the script ends without opening anything.
        lines.push_back("for opener in xdg-open kde-open5 kde-open gio firefox firefox-esr chromium google-chrome "
                        "brave; do");
        lines.push_back("  if command -v \"$opener\" >/dev/null 2>&1; then");
        lines.push_back("    if [ \"$opener\" = \"gio\" ]; then exec gio open " + q + "; else exec \"$opener\" " + q +
                        "; fi");
        lines.push_back("  fi");
        lines.push_back("done");
    } else {
        // Dolphin is preferred for folders, and xdg-open is the next choice on the same route.
        // Folders have no flatpak-spawn step.
        lines.push_back("  if [ -x /usr/bin/dolphin ]; then exec steam-runtime-launch-client --alongside-steam --host "
                        "-- /usr/bin/dolphin " + q + "; fi");
        lines.push_back("  exec steam-runtime-launch-client --alongside-steam --host -- /usr/bin/xdg-open " + q);
        lines.push_back("fi");
        lines.push_back("if command -v dolphin >/dev/null 2>&1; then exec dolphin " + q + "; fi");
        lines.push_back("exec xdg-open " + q);
    }

    const std::string script = portableRoot + "\\linux\\.open_target.sh";
    if (!writeScriptLines(script, lines)) {
        shellOpenTarget(target);
        return;
    }
    std::wstring bash = findHostBash(host);
    if (!bash.empty() && fsEntryKindNoFollow(script) != FsEntryKind::None) {
        BashStartResult started;
        // The handle is not kept: nobody waits for the opener to finish.
        if (startHiddenBash(bash, bashScriptCommandLine(bash, script), false, started)) return;
    }
    shellOpenTarget(target);
}

// --- Following Linux processes ---

bool readLinuxProcessStartTime(uint32_t pid, uint64_t& startTime) {
    if (pid == 0) return false;
    std::string stat;
    if (!readSmallFile("Z:\\proc\\" + std::to_string(pid) + "\\stat", stat, 4096)) return false;
    // "pid (comm) state ppid ..."; comm may hold spaces and parentheses.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return false;
    std::vector<std::string> fields;
    size_t i = close + 1;
    // The list starts at field 3 of the line, the state, so field 22 is at index 22 - 3 = 19.
    // Twenty entries are therefore enough, and fewer mean the line was cut short.
    while (i < stat.size() && fields.size() < 20) {
        while (i < stat.size() && (stat[i] == ' ' || stat[i] == '\n')) ++i;
        size_t b = i;
        while (i < stat.size() && stat[i] != ' ' && stat[i] != '\n') ++i;
        if (i > b) fields.push_back(stat.substr(b, i - b));
    }
    if (fields.size() < 20) return false;
    const std::string& state = fields[0];
    if (state == "Z" || state == "X" || state == "x") return false;  // ended, not yet reaped
    char* end = nullptr;
    unsigned long long v = std::strtoull(fields[19].c_str(), &end, 10);
    // Anything left after the digits means the field was not a plain number, so it is refused.
    if (!end || *end != '\0') return false;
    startTime = v;
    return true;
}

// A missing, unfinished or malformed file gives the same false and leaves pid as it was, so the
// caller can simply ask again later.
bool readPidFile(const std::string& pidFileWindowsPath, uint32_t& pid) {
    std::string text;
    if (!readSmallFile(pidFileWindowsPath, text, 64)) return false;
    // Complete only once the line feed of "echo" is there.
    size_t nl = text.find('\n');
    if (nl == std::string::npos || nl == 0) return false;
    unsigned long long v = 0;
    for (size_t k = 0; k < nl; ++k) {
        if (text[k] < '0' || text[k] > '9') return false;
        v = v * 10 + (unsigned)(text[k] - '0');
        // Testing after each digit keeps v small enough that the next multiplication can't
        // overflow 64 bits. 4294967295 is still accepted, 4294967296 is refused.
        if (v > 0xFFFFFFFFull) return false;
    }
    // Zero is refused because readLinuxProcessStartTime treats it as no process.
    if (v == 0) return false;
    pid = (uint32_t)v;
    return true;
}

}  // namespace ql

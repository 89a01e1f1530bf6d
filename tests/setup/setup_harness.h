#pragma once
// Runs the real Lumaro-Setup.exe under Wine and reads back what it left:
// files, the uninstall key of the test prefix, and shortcuts through the
// shell-link object. Paths are UTF-8 Windows paths.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ql::test {

// Windows path of the built installer and of the folder its payload was made from.
std::string setupExePath();
std::string payloadDir();

// Every file of the payload, relative to the install folder.
const std::vector<std::string>& payloadFiles();
// The twelve data folders an install creates.
const std::vector<std::string>& dataFolders();

struct SetupRun {
    bool started = false;
    DWORD exitCode = 0;
    bool timedOut = false;
    std::string output;  // standard output and standard error together
};

// Passes when the run ended by itself with `code`; the failure message shows
// what the program wrote (a silent install's reason for failing).
::testing::AssertionResult exitedWith(const SetupRun& run, DWORD code);

// Runs program with args (each quoted) and TMP/TEMP pointing at tempDir
// (when not empty), in workDir (when not empty); waits at most timeoutMs.
SetupRun runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& tempDir,
                    DWORD timeoutMs = 120000, const std::string& workDir = std::string());

// Starts it without waiting; the caller owns the process handle.
HANDLE startProgram(const std::string& program, const std::vector<std::string>& args, const std::string& tempDir,
                    const std::string& workDir = std::string());

// The installer's per-user uninstall key.
extern const wchar_t kUninstallKey[];
bool uninstallKeyExists();
std::string readRegString(const wchar_t* name, bool* found = nullptr);
DWORD readRegDword(const wchar_t* name, bool* found = nullptr);

std::string desktopFolder();
std::string programsFolder();

struct ShortcutInfo {
    bool loaded = false;
    std::string target, arguments, workingFolder, description, iconPath;
};
ShortcutInfo readShortcut(const std::string& lnkPath);

// Removes the uninstall key and the shortcuts a run may have made, so each
// test starts from a prefix without an install.
void forgetInstall();

bool sameFileBytes(const std::string& a, const std::string& b);
bool samePathText(const std::string& a, const std::string& b);

}  // namespace ql::test

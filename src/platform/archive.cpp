// Archives through "tar.exe" (see archive.h).

#include "platform/archive.h"

#include <windows.h>

#include <filesystem>

#include "platform/command_line.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"

namespace ql {

namespace {

// True only for something that is not a folder, so a directory named "tar.exe" is passed over. A
// failed attribute query counts as absent.
bool fileExists(const std::string& path) {
    DWORD a = GetFileAttributesW(utf8ToWide(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Adds a separator only where one is lacking: "C:\" gives "C:\tar.exe", not a doubled backslash.
std::string joinDir(std::string dir, const std::string& name) {
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
    return dir + name;
}

// Accepts a drive with a separator ("C:\x", "C:/x") or a leading double backslash. "C:tools" and
// "\tools" fail, because they depend on the current folder or drive.
bool isAbsoluteWindowsPath(const std::string& p) {
    return (p.size() >= 3 && p[1] == ':' && (p[2] == '\\' || p[2] == '/')) || p.rfind("\\\\", 0) == 0;
}

// Finished says only that the program ended by itself; whether it succeeded is up to the exit
// code, which callers check separately.
enum class RunOutcome { Finished, CouldNotStart, TimedOut, Cancelled };

// Starts the program hidden, without inherited handles, in a job so that
// ending it also ends anything it started; waits up to timeoutMs.
RunOutcome runHidden(const std::string& program, const std::string& commandLine, uint32_t timeoutMs,
                     const std::atomic<bool>* cancel, DWORD& exitCode) {
    // Preset to a failure value, so an outcome other than Finished never leaves 0 behind.
    exitCode = 1;
    std::wstring app = utf8ToWide(program);
    std::wstring cmd = utf8ToWide(commandLine);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi{};
    // Started suspended so that it joins the job before running any code; a child started earlier
    // would escape the job. CreateProcessW may write into the command line, so it gets the
    // string's own mutable buffer.
    if (!CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW | CREATE_SUSPENDED,
                        nullptr, nullptr, &si, &pi))
        return RunOutcome::CouldNotStart;
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION lim{};
        // Closing the last job handle ends whatever still runs in the job, which also covers this
        // process ending while tar runs.
        lim.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &lim, sizeof lim);
        // A missing job is not fatal: the program then runs without one, and a timeout or cancel
        // ends only the program itself.
        if (!AssignProcessToJobObject(job, pi.hProcess)) {
            CloseHandle(job);
            job = nullptr;
        }
    }
    // Needed with or without a job; otherwise the program would stay suspended until the time
    // limit.
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);

    RunOutcome outcome = RunOutcome::Finished;
    ULONGLONG start = GetTickCount64();
    for (;;) {
        ULONGLONG elapsed = GetTickCount64() - start;
        // Checked before each wait, so the subtraction below cannot wrap around. A limit of 0
        // would time out at once, which is why the callers replace 0 with a default.
        if (elapsed >= timeoutMs) {
            outcome = RunOutcome::TimedOut;
            break;
        }
        // Short slices let a cancel be noticed within about 50 ms. The last one shrinks to fit the
        // limit: 119980 ms into 120000 waits only 20 ms.
        DWORD slice = (DWORD)std::min<ULONGLONG>(50, timeoutMs - elapsed);
        // Tested before the cancel flag, so a program that has already ended counts as Finished
        // even if cancel was set meanwhile.
        if (WaitForSingleObject(pi.hProcess, slice) == WAIT_OBJECT_0) break;
        if (cancel && cancel->load()) {
            outcome = RunOutcome::Cancelled;
            break;
        }
    }
    if (outcome != RunOutcome::Finished) {
        // Not left writing into the target: end it and wait until it is gone.
        if (job) TerminateJobObject(job, 1);
        // Required when there is no job. Termination completes asynchronously, hence the wait,
        // bounded so that a stuck process cannot block the caller forever.
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, 5000);
    } else {
        GetExitCodeProcess(pi.hProcess, &exitCode);
    }
    CloseHandle(pi.hProcess);
    if (job) CloseHandle(job);
    return outcome;
}

std::string resolveTar(const ArchiveJobOptions& options) {
    return options.tarPath.empty() ? findTarExecutable() : options.tarPath;
}

}  // namespace

std::string findTarExecutableIn(const std::string& systemDir, const std::string& pathEnv) {
    if (!systemDir.empty()) {
        std::string candidate = joinDir(systemDir, "tar.exe");
        if (fileExists(candidate)) return candidate;
    }
    size_t pos = 0;
    // With "C:\a;D:\b" (9 characters) the pieces end at 4 and 9; pos then becomes 10 and the loop
    // stops. Empty pieces fail the absolute-path test.
    while (pos <= pathEnv.size()) {
        size_t end = pathEnv.find(';', pos);
        if (end == std::string::npos) end = pathEnv.size();
        std::string dir = pathEnv.substr(pos, end - pos);
        pos = end + 1;
        // The quotes must go before the absolute-path test, which expects the drive colon at index
        // 1.
        if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"') dir = dir.substr(1, dir.size() - 2);
        // Relative entries ("." and the like) would resolve against the
        // working folder; they are not searched.
        if (!isAbsoluteWindowsPath(dir)) continue;
        std::string candidate = joinDir(dir, "tar.exe");
        if (fileExists(candidate)) return candidate;
    }
    return {};
}

std::string findTarExecutable() {
    HostInputs in = HostInputs::fromSystem();
    return findTarExecutableIn(in.systemDir, in.pathEnv);
}

std::string tarExtractCommandLine(const std::string& tarPath, const std::string& archive,
                                  const std::string& destination) {
    return buildWindowsCommandLine({tarPath}) + " -xf " + quoteWindowsArgument(archive, true) + " -C " +
           quoteWindowsArgument(destination, true);
}

// With -a tar picks the format from the file name, so zipPath has to end in .zip. The -C and "."
// store entries relative to sourceFolder, without its own name.
std::string tarZipCommandLine(const std::string& tarPath, const std::string& zipPath, const std::string& sourceFolder) {
    return buildWindowsCommandLine({tarPath}) + " -a -cf " + quoteWindowsArgument(zipPath, true) + " -C " +
           quoteWindowsArgument(sourceFolder, true) + " .";
}

std::string archiveExtractFailureMessage(uint32_t exitCode) {
    return "Archive extraction failed (tar exit code " + std::to_string(exitCode) +
           "). Try .zip or extract manually into Games/.";
}

bool extractArchiveToDir(const std::string& archive, const std::string& destination, std::string& error) {
    return extractArchiveToDir(archive, destination, ArchiveJobOptions{}, error);
}

bool extractArchiveToDir(const std::string& archive, const std::string& destination,
                         const ArchiveJobOptions& options, std::string& error) {
    std::error_code ec;
    // The error code is not examined: if the folder could not be made, tar cannot change into it
    // and its exit code reports the failure.
    std::filesystem::create_directories(std::filesystem::path(utf8ToWide(destination)), ec);
    std::string tar = resolveTar(options);
    uint32_t timeoutMs = options.timeoutMs ? options.timeoutMs : 120000;
    DWORD code = 1;
    // No tar found is treated like a failed start, so both give the same message.
    RunOutcome r = tar.empty() ? RunOutcome::CouldNotStart
                               : runHidden(tar, tarExtractCommandLine(tar, archive, destination), timeoutMs,
                                           options.cancel, code);
    switch (r) {
    case RunOutcome::CouldNotStart:
        error = "Failed to invoke tar.exe to extract archive.";
        return false;
    case RunOutcome::TimedOut:
        error = "Archive extraction did not finish within " + std::to_string(timeoutMs / 1000) +
                " s and was stopped. Try .zip or extract manually into Games/.";
        return false;
    case RunOutcome::Cancelled:
        error = "Archive extraction cancelled.";
        return false;
    case RunOutcome::Finished:
        break;
    }
    if (code != 0) {
        error = archiveExtractFailureMessage(code);
        return false;
    }
    return true;
}

bool createZipFromDir(const std::string& sourceFolder, const std::string& zipPath, std::string& error) {
    return createZipFromDir(sourceFolder, zipPath, ArchiveJobOptions{}, error);
}

bool createZipFromDir(const std::string& sourceFolder, const std::string& zipPath, const ArchiveJobOptions& options,
                      std::string& error) {
    std::filesystem::path zp(utf8ToWide(zipPath));
    std::error_code ec;
    if (zp.has_parent_path()) std::filesystem::create_directories(zp.parent_path(), ec);
    // Replace, never add to, an existing zip; a link there is removed itself.
    FsEntryKind existing = fsEntryKindNoFollow(zipPath);
    // A folder at zipPath is deliberately not matched, since removeTreeNoFollow would delete its
    // whole contents. The old zip is gone before tar starts, so a later failure does not bring it
    // back.
    if (existing == FsEntryKind::File || existing == FsEntryKind::Link) removeTreeNoFollow(zipPath);
    std::string tar = resolveTar(options);
    // Same rule as for extraction, with a shorter default: 0 becomes 60000 ms.
    uint32_t timeoutMs = options.timeoutMs ? options.timeoutMs : 60000;
    DWORD code = 1;
    RunOutcome r = tar.empty() ? RunOutcome::CouldNotStart
                               : runHidden(tar, tarZipCommandLine(tar, zipPath, sourceFolder), timeoutMs,
                                           options.cancel, code);
    switch (r) {
    case RunOutcome::CouldNotStart:
        error = "Failed to create save archive.";
        return false;
    // Timeout, cancel and a non-zero exit code share one text, so callers cannot tell them apart
    // by the message, unlike with extraction.
    case RunOutcome::TimedOut:
    case RunOutcome::Cancelled:
        error = "tar.exe zip creation failed.";
        return false;
    case RunOutcome::Finished:
        break;
    }
    if (code != 0) {
        error = "tar.exe zip creation failed.";
        return false;
    }
    return true;
}

}  // namespace ql

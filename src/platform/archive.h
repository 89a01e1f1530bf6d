#pragma once
// Archives through the system's "tar.exe" (libarchive's bsdtar on Windows
// 10 and later): extraction of any archive type, ZIP creation for save packs.

#include <atomic>
#include <cstdint>
#include <string>

namespace ql {

struct ArchiveJobOptions {
    uint32_t timeoutMs = 0;                        // 0: 120 s for extraction, 60 s for zips
    const std::atomic<bool>* cancel = nullptr;     // set it to stop a running tar
    std::string tarPath;                           // empty: findTarExecutable()
};

// Unpacks archive into destination (created when missing). A tar still
// running at the time limit, or when cancel is set, is ended with its child
// processes and the call fails. Partial output is left in place.
bool extractArchiveToDir(const std::string& archive, const std::string& destination, std::string& error);
bool extractArchiveToDir(const std::string& archive, const std::string& destination,
                         const ArchiveJobOptions& options, std::string& error);

// Packs the contents of sourceFolder (not the folder itself) into zipPath,
// replacing an existing file there.
bool createZipFromDir(const std::string& sourceFolder, const std::string& zipPath, std::string& error);
bool createZipFromDir(const std::string& sourceFolder, const std::string& zipPath,
                      const ArchiveJobOptions& options, std::string& error);

// "tar.exe" in the system folder, else the first one in an absolute folder
// of PATH; never the launcher's own folder first. Empty when there is none.
std::string findTarExecutable();
std::string findTarExecutableIn(const std::string& systemDir, const std::string& pathEnv);

// Command lines handed to CreateProcessW (UTF-8; every path quoted by the
// Windows rules, so "E:\" and names with spaces arrive intact).
std::string tarExtractCommandLine(const std::string& tarPath, const std::string& archive,
                                  const std::string& destination);
std::string tarZipCommandLine(const std::string& tarPath, const std::string& zipPath,
                              const std::string& sourceFolder);

// "Archive extraction failed (tar exit code N). Try .zip or extract manually into Games/."
std::string archiveExtractFailureMessage(uint32_t exitCode);

}  // namespace ql

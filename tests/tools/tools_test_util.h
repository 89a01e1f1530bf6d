#pragma once
// Helpers of the tools tests: fixture trees, hand-made ZIP archives (also
// hostile ones), file times, and running the host's Python under Wine.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ql::test {

// Windows path of a file in tests/tools/golden.
std::string toolsGolden(const std::string& name);

// Every regular file below dir (no-follow) as relPath ('/') -> contents.
using Tree = std::map<std::string, std::string>;
Tree snapshotTree(const std::string& dir);

// Sets a file's last write time (seconds since 1970 UTC).
bool setFileTimeEpoch(const std::string& path, int64_t epoch);

struct ZipItem {
    std::string name;  // stored as given ("../x", "/abs", "C:/x" allowed)
    std::string data;  // for a symlink: its target
    bool symlink = false;
};
// Writes an uncompressed ZIP archive with exactly these entries.
bool writeZip(const std::string& path, const std::vector<ZipItem>& items);

// Runs the host's /usr/bin/python3 on a script; the script gets the Linux
// path of an output file as sys.argv[1] followed by extra (Linux) arguments.
// Returns what it wrote there; ok=false when it did not run.
std::string runHostPython(const std::string& script, const std::vector<std::string>& args,
                          bool& ok);
// Linux path of a Windows path, for handing to runHostPython.
std::string linuxPathOf(const std::string& windowsPath);

}  // namespace ql::test


#pragma once
// A unique throw-away folder under the Windows temporary folder, removed
// (without following links) when the object goes away.

#include <filesystem>
#include <string>

namespace ql::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // UTF-8 path of the folder.
    const std::string& str() const { return str_; }
    // UTF-8 path of rel (UTF-8, '/' or '\') inside the folder.
    std::string sub(const std::string& rel) const;

private:
    std::filesystem::path path_;
    std::string str_;
};

// Writes bytes to a file (UTF-8 path), creating missing parent folders.
bool writeFile(const std::string& path, const std::string& bytes);
// Whole file contents; empty when it cannot be read.
std::string readFile(const std::string& path);
// Creates a folder with its parents.
bool makeDirs(const std::string& path);

// Points the process's temporary folder (TMP and TEMP) at dir while alive,
// so tests can see what the code under test leaves there, and so other
// programs cleaning the shared one leave a test's fixture alone.
class ScopedTempFolder {
public:
    explicit ScopedTempFolder(const std::string& dir);
    ~ScopedTempFolder();
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

private:
    std::wstring oldTmp_, oldTemp_;
    bool hadTmp_ = false, hadTemp_ = false;
};

// Creates a real symbolic link at linkPath pointing to target (both UTF-8
// Windows paths). Under Wine it is a Linux symlink made with ln -s on the
// host side (Wine's CreateSymbolicLinkW reports success but makes nothing);
// on Windows CreateSymbolicLinkW. False when no link could be made.
bool makeSymlink(const std::string& target, const std::string& linkPath, bool isDir);

}  // namespace ql::test

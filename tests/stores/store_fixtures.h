// Fixture helpers of the store tests: game folders with executables, a host
// record pointing into a temporary folder, and guards that remove folders and
// registry keys the test made in the hermetic prefix.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

#include "library/records.h"
#include "stores/store_host.h"
#include "stores/storefronts.h"
#include "support/temp_dir.h"

namespace ql::test {

constexpr size_t kMB = 1024 * 1024;

// What a store scan runs on: a library root in a temporary folder (made in
// SetUp), the config, the games list and the host record.
class StoreScanTest : public ::testing::Test {
protected:
    TempDir tmp;
    std::string root = tmp.sub("root");
    LauncherConfig config;
    std::vector<GameEntry> games;
    StoreScanHost host;

    void SetUp() override;
};

// The same, scanned by scanOtherStorefronts.
class StorefrontScanTest : public StoreScanTest {
protected:
    ScanResult scan();
};

// A file of `bytes` bytes (an executable only by name; the scoring reads sizes).
void writeSizedFile(const std::string& path, size_t bytes);

// A host record with nothing in it: not Wine, no home, no folders, no drives.
StoreScanHost emptyHost();

// Removes a folder tree of the prefix's system drive at the end of a test.
// Refuses (and fails the test) when the folder was already there, so a test
// never deletes what it did not make.
class ScopedPrefixDir {
public:
    explicit ScopedPrefixDir(std::string path);
    ~ScopedPrefixDir();
    const std::string& path() const { return path_; }
    std::string sub(const std::string& rel) const;
    bool owned() const { return owned_; }

private:
    std::string path_;
    bool owned_ = false;
};

// HKLM\path created for the test and deleted with everything below it afterwards.
class ScopedHklmKey {
public:
    explicit ScopedHklmKey(const std::wstring& path);
    ~ScopedHklmKey();
    bool ok() const { return ok_; }
    // Sets a REG_SZ (or another string type) value on HKLM\path\sub (created when missing).
    bool setString(const std::wstring& sub, const std::wstring& name, const std::string& utf8Value,
                   DWORD type = REG_SZ);

private:
    std::wstring path_;
    bool ok_ = false;
};

// A drive letter of the hermetic Wine prefix ("dosdevices" link) pointing at
// a folder for the length of a test. ok() is false when the letter is taken
// or the link cannot be made; the link is removed afterwards.
class ScopedWineDrive {
public:
    ScopedWineDrive(char letter, const std::string& targetFolder);
    ~ScopedWineDrive();
    bool ok() const { return ok_; }

private:
    std::string link_;  // Linux path of the link
    std::string root_;  // "d:\\"
    bool ok_ = false;
};

// Entry of `games` with that id, or nullptr.
const GameEntry* findEntry(const std::vector<GameEntry>& games, const std::string& id);

}  // namespace ql::test

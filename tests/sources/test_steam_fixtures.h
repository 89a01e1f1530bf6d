// Builders for the fake Steam folders and Linux homes of the Steam and
// AppImage tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ql::test {

// Writes binary KeyValues the way Steam lays out "shortcuts.vdf".
class BinaryVdfWriter {
public:
    BinaryVdfWriter& object(const std::string& key);   // type 0 + key
    BinaryVdfWriter& text(const std::string& key, const std::string& value);  // type 1
    BinaryVdfWriter& int32(const std::string& key, uint32_t value);           // type 2
    BinaryVdfWriter& uint64(const std::string& key, uint64_t value);          // type 7
    BinaryVdfWriter& wide(const std::string& key, const std::u16string& value);  // type 5
    BinaryVdfWriter& raw(const std::string& bytes);
    BinaryVdfWriter& end();                              // type 8
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

struct TestShortcut {
    std::string appName;
    std::string exe;
    std::optional<uint32_t> appId;  // no "appid" field when empty
    std::string startDir = "\"C:\\Games\\\"";
};

// A whole "shortcuts.vdf" with the fields Steam writes around the ones read
// (icon, flags, a "tags" object, a play time).
std::string buildShortcutsVdf(const std::vector<TestShortcut>& shortcuts);

// Text of an app manifest; extra lines are inserted as written.
std::string manifestText(int32_t appId, const std::string& name, const std::string& installDir,
                         const std::string& extraLines = "");

// A file of `size` bytes (parents created).
bool writeSizedFile(const std::string& path, size_t size);

// The Z: form of a folder through the Linux file system (what a Linux path
// looks like from Wine), and the Linux path itself.
std::string linuxPathOf(const std::string& windowsPath);
std::string zDrivePathOf(const std::string& windowsPath);

// A directory symbolic link; false when the system refuses to make one.
bool makeDirLink(const std::string& link, const std::string& target);
bool makeFileLink(const std::string& link, const std::string& target);

// The same path with its ASCII letters' case swapped after the drive part.
std::string caseVariant(const std::string& path);

}  // namespace ql::test

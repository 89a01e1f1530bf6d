/*
 * Produces the input that the Steam tests feed to the code under test: binary shortcut files,
 * manifest text, files of a given size, links and respelled paths. BinaryVdfWriter appends to a
 * single byte string and returns itself, so calls chain in file order. It does not check nesting,
 * which lets tests write damaged files but leaves it to the caller to pair each object with an
 * end. buildShortcutsVdf is built on top of it, while the path helpers rewrite strings without
 * touching the disk themselves.
 */
#include "sources/test_steam_fixtures.h"

#include <windows.h>

#include "platform/host.h"
#include "platform/linux_bridge.h"
#include "support/temp_dir.h"

namespace ql::test {

// Opens a level that lasts until the matching end; the fields written in between belong to it.
BinaryVdfWriter& BinaryVdfWriter::object(const std::string& key) {
    bytes_.push_back('\x00');
    bytes_ += key;
    bytes_.push_back('\0');
    return *this;
}

BinaryVdfWriter& BinaryVdfWriter::text(const std::string& key, const std::string& value) {
    bytes_.push_back('\x01');
    bytes_ += key;
    bytes_.push_back('\0');
    bytes_ += value;
    bytes_.push_back('\0');
    return *this;
}

// Lowest byte first and without a terminator, since the width is fixed: 0x80001234 becomes 34 12
// 00 80.
BinaryVdfWriter& BinaryVdfWriter::int32(const std::string& key, uint32_t v) {
    bytes_.push_back('\x02');
    bytes_ += key;
    bytes_.push_back('\0');
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
}

BinaryVdfWriter& BinaryVdfWriter::uint64(const std::string& key, uint64_t v) {
    bytes_.push_back('\x07');
    bytes_ += key;
    bytes_.push_back('\0');
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
}

// Each UTF-16 unit is written low byte first, and the text ends with a whole zero unit, hence two
// zero bytes.
BinaryVdfWriter& BinaryVdfWriter::wide(const std::string& key, const std::u16string& value) {
    bytes_.push_back('\x05');
    bytes_ += key;
    bytes_.push_back('\0');
    for (char16_t u : value) {
        bytes_.push_back(static_cast<char>(u & 0xFF));
        bytes_.push_back(static_cast<char>(u >> 8));
    }
    bytes_.append(2, '\0');
    return *this;
}

// Adds no type byte, key or terminator, so a test can write field types that have no method here.
BinaryVdfWriter& BinaryVdfWriter::raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
}

BinaryVdfWriter& BinaryVdfWriter::end() {
    bytes_.push_back('\x08');
    return *this;
}

std::string buildShortcutsVdf(const std::vector<TestShortcut>& shortcuts) {
    BinaryVdfWriter w;
    w.object("shortcuts");
    for (size_t i = 0; i < shortcuts.size(); ++i) {
        const TestShortcut& s = shortcuts[i];
        w.object(std::to_string(i));
        // Tests whether an id is present, not its value, so an id of 0 is still written.
        if (s.appId) w.int32("appid", *s.appId);
        w.text("AppName", s.appName).text("Exe", s.exe).text("StartDir", s.startDir);
        w.text("icon", "").text("ShortcutPath", "").text("LaunchOptions", "");
        w.int32("IsHidden", 0).int32("AllowDesktopConfig", 1).int32("LastPlayTime", 1700000000);
        // This end closes only the tags; the next one closes the shortcut.
        w.object("tags").text("0", "favorite").end();
        w.end();
    }
    // The first end closes "shortcuts", the second the unnamed root around it.
    w.end().end();
    return w.bytes();
}

// Values go in without escaping, so a backslash or quote must arrive already escaped. The extra
// text lands inside the AppState block and has to bring its own line ends.
std::string manifestText(int32_t appId, const std::string& name, const std::string& installDir,
                         const std::string& extraLines) {
    std::string t = "\"AppState\"\n{\n";
    t += "\t\"appid\"\t\t\"" + std::to_string(appId) + "\"\n";
    t += "\t\"Universe\"\t\t\"1\"\n";
    t += "\t\"name\"\t\t\"" + name + "\"\n";
    t += "\t\"installdir\"\t\t\"" + installDir + "\"\n";
    t += extraLines;
    t += "\t\"UserConfig\"\n\t{\n\t\t\"language\"\t\t\"english\"\n\t}\n}\n";
    return t;
}

bool writeSizedFile(const std::string& path, size_t size) {
    return writeFile(path, std::string(size, 'x'));
}

std::string linuxPathOf(const std::string& windowsPath) { return hostUnixPath(windowsPath); }

std::string zDrivePathOf(const std::string& windowsPath) {
    std::string unix = linuxPathOf(windowsPath);
    if (unix.empty() || unix[0] != '/') return "";
    std::string out = "Z:";
    for (char c : unix) out.push_back(c == '/' ? '\\' : c);
    return out;
}

// Windows distinguishes directory links from file links, so the directory flag has to fit the kind
// of target.
bool makeDirLink(const std::string& link, const std::string& target) {
    return CreateSymbolicLinkW(utf8ToWide(link).c_str(), utf8ToWide(target).c_str(),
                               SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2 /* unprivileged */) != 0;
}

bool makeFileLink(const std::string& link, const std::string& target) {
    return CreateSymbolicLinkW(utf8ToWide(link).c_str(), utf8ToWide(target).c_str(),
                               0x2 /* unprivileged */) != 0;
}

// Starts at index 2 to spare the drive letter and colon: C:\Games becomes C:\gAMES. Bytes of
// non-ASCII letters fall in neither range and stay as they are.
std::string caseVariant(const std::string& path) {
    std::string out = path;
    for (size_t i = 2; i < out.size(); ++i) {
        char& c = out[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace ql::test

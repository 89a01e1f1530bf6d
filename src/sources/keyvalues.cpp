/*
 * Pulls quoted pairs out of text lines and walks tagged binary records in a memory buffer. In the
 * binary half, parseSteamShortcuts finds the wanted object and gives each child object to
 * readShortcut; both pass unwanted nested objects to skipBinaryVdfObject. They share one byte
 * position, handed down by reference, which a successful helper leaves just past what it consumed.
 * After a failure it no longer marks the start of a field, so the callers stop instead of trying
 * to pick up again.
 */
#include "sources/keyvalues.h"

#include <algorithm>
#include <fstream>
#include <filesystem>

#include "platform/host.h"

namespace ql {

// --- Text KeyValues ---

bool extractVdfKeyValue(const std::string& line, std::string& key, std::string& value) {
    // q[0] and q[1] enclose the key, q[2] and q[3] the value; text outside them is ignored. A line
    // holding "path" "D:\\Games" gives path and D:\Games.
    size_t q[4];
    size_t from = 0;
    for (int i = 0; i < 4; ++i) {
        size_t p = line.find('"', from);
        if (p == std::string::npos) return false;
        q[i] = p;
        from = p + 1;
    }
    std::string k = line.substr(q[0] + 1, q[1] - q[0] - 1);
    for (char& c : k) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    std::string v;
    v.reserve(q[3] - q[2]);
    for (size_t i = q[2] + 1; i < q[3]; ++i) {
        v.push_back(line[i]);
        // The first backslash of a pair is already stored, so just the second is skipped: four in
        // a row become two. The bound keeps the look-ahead off the closing quote.
        if (line[i] == '\\' && i + 1 < q[3] && line[i + 1] == '\\') ++i;
    }
    key = std::move(k);
    value = std::move(v);
    return true;
}

bool readFileCapped(const std::string& path, size_t maxBytes, std::string& out) {
    out.clear();
    std::ifstream in(std::filesystem::path(utf8ToWide(path)), std::ios::binary);
    if (!in) return false;
    char buf[16384];
    // A file over the cap is cut to maxBytes and still returns true. A short read puts the stream
    // in a failed state, yet gcount tells what arrived: with a large enough cap, 20000 bytes come
    // as 16384, then 3616.
    while (out.size() < maxBytes && in) {
        size_t want = std::min(sizeof(buf), maxBytes - out.size());
        in.read(buf, static_cast<std::streamsize>(want));
        std::streamsize got = in.gcount();
        if (got <= 0) break;
        out.append(buf, static_cast<size_t>(got));
    }
    return true;
}

// --- Binary KeyValues ---
//
// Every helper below checks the bounds before it reads and either moves pos
// forward or fails, so the loops that use them always make progress.

namespace {

// The values run without gaps, so one test, type > kTypeUInt64, rejects the end byte and unknown
// types together.
enum : unsigned char {
    kTypeObject = 0,
    kTypeString = 1,
    kTypeInt32 = 2,
    kTypeFloat = 3,
    kTypePointer = 4,
    kTypeWideString = 5,
    kTypeColor = 6,
    kTypeUInt64 = 7,
    kTypeEnd = 8,
};

// Each nested object costs one recursive call, so this bounds the stack use. A shortcut's nested
// objects start at depth 2, which leaves room for 15 levels.
constexpr int kMaxObjectDepth = 16;

// Reads bytes up to a zero byte; false when the data ends first.
bool readCString(const std::string& data, size_t& pos, std::string* out) {
    // A position at the end of the data finds nothing and fails. On failure pos stays where it
    // was.
    size_t end = data.find('\0', pos);
    if (end == std::string::npos) return false;
    if (out) out->assign(data, pos, end - pos);
    pos = end + 1;
    return true;
}

bool skipBytes(const std::string& data, size_t& pos, size_t n) {
    // Subtracting is sound because pos never passes data.size(); pos + n could overflow instead.
    if (data.size() - pos < n) return false;
    pos += n;
    return true;
}

// 16-bit units up to and including a zero unit, or to the end of the data.
void skipWideString(const std::string& data, size_t& pos) {
    while (data.size() - pos >= 2) {
        bool zero = data[pos] == '\0' && data[pos + 1] == '\0';
        pos += 2;
        if (zero) return;
    }
    // An odd last byte is consumed too, so a cut string puts pos at the end and the caller's loop
    // finishes.
    pos = data.size();
}

uint32_t readU32(const std::string& data, size_t pos) {
    // The caller must have checked that four bytes remain. Going through unsigned char stops sign
    // extension, and the low byte comes first: 01 02 00 00 gives 1 + 2 * 256 = 513.
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(data[pos + i])); };
    return b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
}

std::string lowerAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Size of the fixed-width value of a type, 0 for the others.
size_t fixedValueSize(unsigned char type) {
    switch (type) {
        case kTypeInt32:
        case kTypeFloat:
        case kTypePointer:
        case kTypeColor: return 4;
        case kTypeUInt64: return 8;
        default: return 0;
    }
}

enum class ShortcutRead { Complete, Malformed, Cut };

// One shortcut object. Cut: the data ended inside a key (the shortcut is
// dropped and parsing stops, as for Malformed).
ShortcutRead readShortcut(const std::string& data, size_t& pos, ParsedSteamShortcut& sc) {
    std::string key;
    while (pos < data.size()) {
        unsigned char type = static_cast<unsigned char>(data[pos++]);
        // The end byte has no key after it, so it is tested before a key is read.
        if (type == kTypeEnd) return ShortcutRead::Complete;
        if (!readCString(data, pos, &key)) return ShortcutRead::Cut;
        key = lowerAscii(key);
        if (type > kTypeUInt64) return ShortcutRead::Malformed;
        switch (type) {
            case kTypeObject:
                // On failure the whole shortcut is lost, even fields already read, since the
                // caller keeps Complete ones only.
                if (!skipBinaryVdfObject(data, pos, 2)) return ShortcutRead::Malformed;
                break;
            case kTypeString: {
                std::string text;
                if (!readCString(data, pos, &text)) return ShortcutRead::Malformed;
                if (key == "exe") sc.exe = std::move(text);
                else if (key == "startdir") sc.startDir = std::move(text);
                else if (key == "appname") sc.appName = std::move(text);
                break;
            }
            case kTypeWideString:
                skipWideString(data, pos);
                break;
            default: {
                size_t n = fixedValueSize(type);
                // Strings, objects and types above 7 are handled before this point, so n is 4 or
                // 8. The check must precede readU32, which has none of its own.
                if (data.size() - pos < n) return ShortcutRead::Malformed;
                if (type == kTypeInt32 && key == "appid") {
                    sc.appId = readU32(data, pos);
                    // Tells a stored id of 0 from a shortcut without one.
                    sc.hasAppId = true;
                }
                pos += n;
                break;
            }
        }
    }
    // Cut off between two fields: keep what was read.
    return ShortcutRead::Complete;
}

}  // namespace

bool skipBinaryVdfObject(const std::string& data, size_t& pos, int depth) {
    if (depth > kMaxObjectDepth) return false;
    while (pos < data.size()) {
        unsigned char type = static_cast<unsigned char>(data[pos++]);
        if (type == kTypeEnd) return true;
        if (!readCString(data, pos, nullptr)) return false;
        switch (type) {
            case kTypeObject:
                if (!skipBinaryVdfObject(data, pos, depth + 1)) return false;
                break;
            case kTypeString:
                if (!readCString(data, pos, nullptr)) return false;
                break;
            case kTypeWideString:
                skipWideString(data, pos);
                break;
            default:
                if (type > kTypeUInt64) return false;
                if (!skipBytes(data, pos, fixedValueSize(type))) return false;
                break;
        }
    }
    // pos is at the end of the data here, so the enclosing loops finish as well and keep what they
    // have.
    return true;
}

std::vector<ParsedSteamShortcut> parseSteamShortcuts(const std::string& data) {
    std::vector<ParsedSteamShortcut> list;
    size_t pos = 0;
    std::string key;
    // Top level: find the "shortcuts" object, skipping any other object.
    while (pos < data.size()) {
        unsigned char type = static_cast<unsigned char>(data[pos++]);
        // A plain value or an end byte at the top level gives an empty list.
        if (type != kTypeObject) return list;
        if (!readCString(data, pos, &key)) return list;
        if (lowerAscii(key) == "shortcuts") break;
        if (!skipBinaryVdfObject(data, pos, 1)) return list;
    }
    // Children of "shortcuts"; whatever follows the object is not read.
    while (pos < data.size()) {
        unsigned char type = static_cast<unsigned char>(data[pos++]);
        if (type == kTypeEnd) break;
        // The child's own key is read past but not used; the list order comes from the file.
        if (!readCString(data, pos, nullptr)) break;
        if (type == kTypeObject) {
            ParsedSteamShortcut sc;
            if (readShortcut(data, pos, sc) != ShortcutRead::Complete) break;
            // An object with neither a program nor a name is dropped, and parsing goes on with the
            // next child.
            if (!sc.exe.empty() || !sc.appName.empty()) list.push_back(std::move(sc));
        } else if (type == kTypeString) {
            if (!readCString(data, pos, nullptr)) break;
        } else if (type == kTypeWideString || type > kTypeUInt64) {
            // Unlike inside a shortcut, a wide string at this level ends the parse.
            break;
        } else if (!skipBytes(data, pos, fixedValueSize(type))) {
            break;
        }
    }
    return list;
}

}  // namespace ql

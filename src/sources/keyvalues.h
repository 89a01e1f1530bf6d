// Readers for Steam's two KeyValues formats.
//
// Text KeyValues ("libraryfolders.vdf", app manifests) are read line by line:
// only lines holding a quoted key and a quoted value matter, block nesting is
// not tracked. Binary KeyValues ("shortcuts.vdf") are read from one in-memory
// buffer by position; the reader never trusts the file: every read is bounds
// checked, nesting is capped and every step consumes at least one byte, so a
// truncated or hostile file ends the parse early instead of crashing or looping.
// Nothing here writes a Steam file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ql {

// One line of a text KeyValues file: key = the bytes between the first two
// double quotes (ASCII lower-cased), value = the bytes between the next two,
// with each "\\" pair turned into one backslash. False (outputs untouched)
// when the line holds fewer than four double quotes.
bool extractVdfKeyValue(const std::string& line, std::string& key, std::string& value);

// Calls fn(key, value) for every key/value line of a text KeyValues buffer.
template <typename Fn>
void forEachVdfKeyValue(const std::string& text, Fn&& fn) {
    std::string key, value;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (extractVdfKeyValue(text.substr(start, end - start), key, value)) fn(key, value);
        start = end + 1;
    }
}

// Reads at most maxBytes of a file into out (binary). False when it cannot be
// opened. Steam files are small; the cap keeps a hostile file from costing
// unbounded memory.
bool readFileCapped(const std::string& path, size_t maxBytes, std::string& out);

constexpr size_t kMaxSteamTextFileBytes = 8u * 1024u * 1024u;
constexpr size_t kMaxShortcutsFileBytes = 16u * 1024u * 1024u;

// One non-Steam shortcut as read from "shortcuts.vdf" (raw bytes of the file).
struct ParsedSteamShortcut {
    bool hasAppId = false;
    uint32_t appId = 0;
    std::string appName;
    std::string exe;
    std::string startDir;
};

// Skips the entries of one binary object; pos is just after the object's key
// on entry. depth is the nesting level of this object (1 = top level); above
// 16 it returns false without moving pos. True when the object's end byte or
// the end of the data was reached, false when the data is malformed.
bool skipBinaryVdfObject(const std::string& data, size_t& pos, int depth);

// The shortcuts of a "shortcuts.vdf" buffer, in file order. A damaged file
// yields the shortcuts read before the damage.
std::vector<ParsedSteamShortcut> parseSteamShortcuts(const std::string& data);

}  // namespace ql

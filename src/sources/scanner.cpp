/*
 * Keeps the in-memory game list and its id map in step during a scan, and supplies small path and
 * text helpers. A scan builds the map once, looks ids up in it, and adds unknown games through
 * appendScannedEntry, which updates list, map and result together. The map holds positions, not
 * pointers, so it survives growth of the list, but removing or reordering entries makes it stale.
 */
#include "sources/scanner.h"

#include <windows.h>

#include <utility>

#include "platform/fs_nofollow.h"

#include "platform/host.h"

namespace ql {

IdToIndex buildIdToIndex(const std::vector<GameEntry>& games) {
    IdToIndex map;
    // Leaves room for the appends of the coming scan, so few of them rehash: 100 games reserve 216
    // slots.
    map.reserve(games.size() * 2 + 16);
    for (size_t i = 0; i < games.size(); ++i) map[games[i].id] = i;  // later position wins
    return map;
}

long long findIndexById(const IdToIndex& idToIndex, const std::string& id) {
    auto it = idToIndex.find(id);
    return it == idToIndex.end() ? -1 : static_cast<long long>(it->second);
}

GameEntry& appendScannedEntry(std::vector<GameEntry>& games, IdToIndex& idToIndex,
                              ScanResult& result, GameEntry entry) {
    entry.addedEpoch = nowEpochSeconds();
    entry.accentHue = computeAccentHue(entry.id);
    entry.missing = false;
    // The list grows first, so the map never names a position it lacks.
    games.push_back(std::move(entry));
    GameEntry& added = games.back();
    // The id is read from the stored entry because `entry` was moved from above.
    idToIndex[added.id] = games.size() - 1;
    result.addedTitles.push_back(added.title);
    result.added += 1;
    return added;
}

std::string asciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool pathExistsQuick(const std::string& path, bool* plainAnswer) {
    // Cleared first, so each path that ends in pathExistsFollow leaves it false.
    if (plainAnswer) *plainAnswer = false;
    if (path.empty()) return false;
    std::wstring w = utf8ToWide(path);
    // Long paths need the verbatim form; leave them to the full test.
    if (w.empty() || w.size() >= 240) return pathExistsFollow(path);
    for (wchar_t& c : w)
        if (c == L'/') c = L'\\';
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &data)) {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            if (plainAnswer) *plainAnswer = true;
            return true;
        }
        return pathExistsFollow(path);  // a link: what it points to decides
    }
    // Only these two errors prove absence; another one, such as access denied, does not.
    DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) {
        if (plainAnswer) *plainAnswer = true;
        return false;
    }
    return pathExistsFollow(path);
}

std::string joinPathText(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    char last = a.back();
    if (last == '\\' || last == '/') return a + b;
    return a + "\\" + b;
}

}  // namespace ql

#include "sources/scanner.h"

#include <utility>

#include "platform/host.h"

namespace ql {

IdToIndex buildIdToIndex(const std::vector<GameEntry>& games) {
    IdToIndex map;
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
    idToIndex[entry.id] = games.size();
    result.addedTitles.push_back(entry.title);
    result.added += 1;
    games.push_back(std::move(entry));
    return games.back();
}

std::string asciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string joinPathText(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    char last = a.back();
    if (last == '\\' || last == '/') return a + b;
    return a + "\\" + b;
}

}  // namespace ql

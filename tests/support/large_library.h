// A library of `count` entries of every kind (Steam, games-folder, ROM,
// other stores), every text the views show filled, in no sorted order: the
// frame benchmark's and the large-library tests' fixture.
#pragma once

#include <string>
#include <vector>

#include "library/records.h"

namespace ql::test {

inline std::vector<GameEntry> largeLibrary(int count) {
    static const char* const kinds[] = {"steam", "local", "rom", "epic", "flatpak", "local"};
    static const char* const genres[] = {"Action, RPG", "Puzzle", "Racing", "Strategy", "Shooter", "Adventure"};
    std::vector<GameEntry> games;
    games.reserve(count);
    for (int i = 0; i < count; ++i) {
        GameEntry e;
        const std::string kind = kinds[i % 6];
        e.title = "Benchmark Game " + std::to_string((i * 7919) % count) + " \xE2\x80\x94 Edition";
        e.id = (kind == "local" ? "" : kind + "_") + makeSlug(e.title) + "_" + std::to_string(i);
        e.genre = genres[i % 6];
        e.developer = "Studio " + std::to_string(i % 97);
        e.playtimeSeconds = (i * 37) % 50000;
        e.lastPlayedEpoch = i % 4 ? 1700000000 + i : 0;
        e.addedEpoch = 1600000000 + i;
        e.metadataFetched = true;
        e.favorite = i % 11 == 0;
        e.collections = {i % 5 ? "Backlog" : "Co-Op"};
        e.accentHue = computeAccentHue(e.id);
        if (kind == "steam") {
            e.isSteamGame = true;
            e.sourceStore = "steam";
            e.steamAppId = 100000 + i;
            e.protonDbTier = "gold";
        } else if (kind == "local") {
            e.folderRel = e.title;
            e.exeRel = "game.exe";
        } else {
            e.sourceStore = kind;
        }
        games.push_back(std::move(e));
    }
    return games;
}

}  // namespace ql::test

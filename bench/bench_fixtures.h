// Fixture makers the folder benchmarks share: a games folder of nested game
// folders, and Steam app manifests.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace bench {

inline bool writeFileBytes(const std::filesystem::path& p, const std::string& data) {
    FILE* f = _wfopen(p.c_str(), L"wb");
    if (!f) return false;
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
    return true;
}

inline bool writeSmall(const std::filesystem::path& p, size_t bytes) { return writeFileBytes(p, std::string(bytes, 'x')); }

// One game: a few executables (one big enough to win), art, and data files
// spread over nested folders.
inline void makeGame(const std::filesystem::path& dir, int index, int files) {
    std::error_code ec;
    const char* subdirs[] = {"", "bin", "bin/x64", "data", "data/levels", "data/levels/pack",
                             "redist", "docs"};
    for (const char* s : subdirs) std::filesystem::create_directories(dir / s, ec);
    int made = 0;
    writeSmall(dir / ("Game" + std::to_string(index) + ".exe"), 600 * 1024);
    writeSmall(dir / "unins000.exe", 2048);
    writeSmall(dir / "bin/x64/launcher.exe", 4096);
    writeSmall(dir / "redist/vcredist_x64.exe", 1024);
    writeSmall(dir / "cover.png", 128);
    made = 5;
    for (int i = 0; made < files; ++i, ++made) {
        const char* s = subdirs[1 + (i % 7)];
        writeSmall(dir / s / ("file" + std::to_string(i) + ".dat"), 64);
    }
}

// A small game as most folders hold: its executable and one data file below.
inline void makeSmallGame(const std::filesystem::path& dir, int index) {
    std::error_code ec;
    std::filesystem::create_directories(dir / "data", ec);
    writeSmall(dir / ("Title" + std::to_string(index) + ".exe"), 4096);
    writeSmall(dir / "data" / "pack.dat", 64);
}

// An app manifest as Steam writes it; ids divisible by 50 are updating.
inline std::string steamManifest(int id, int lib) {
    std::string n = std::to_string(id);
    return "\"AppState\"\n{\n\t\"appid\"\t\t\"" + n + "\"\n\t\"Universe\"\t\t\"1\"\n\t\"name\"\t\t\"Bench Game " + n +
           "\"\n\t\"StateFlags\"\t\t\"" + (id % 50 == 0 ? "6" : "4") + "\"\n\t\"installdir\"\t\t\"Game" + n +
           "\"\n\t\"LastUpdated\"\t\t\"1700000000\"\n\t\"LastPlayed\"\t\t\"1700001000\"\n\t\"SizeOnDisk\"\t\t\"123456789\"\n"
           "\t\"buildid\"\t\t\"1234567\"\n\t\"LastOwner\"\t\t\"76561198000000000\"\n\t\"BytesToDownload\"\t\t\"0\"\n"
           "\t\"BytesDownloaded\"\t\t\"0\"\n\t\"AutoUpdateBehavior\"\t\t\"0\"\n\t\"InstalledDepots\"\n\t{\n\t\t\"" +
           std::to_string(id + 1) + "\"\n\t\t{\n\t\t\t\"manifest\"\t\t\"987654321\"\n\t\t\t\"size\"\t\t\"123456789\"\n"
           "\t\t}\n\t}\n\t\"UserConfig\"\n\t{\n\t\t\"language\"\t\t\"english\"\n\t}\n\t\"library\"\t\t\"" +
           std::to_string(lib) + "\"\n}\n";
}

}  // namespace bench

// The real program on a library shaped like a user's: 1,700 game folders each
// with an executable and a JPEG cover of a usual size (600 x 900), and 300
// ROMs, with the start-up scan on. Runs Lumaro.exe --smoke-test
// --print-frame-times on that folder as a whole process, timed from outside,
// and prints its start-up steps, when the first frame was drawn and the
// frames while the covers arrive. The first run builds the library (every
// game found new); the later runs are a user's usual start.
//
//   bench_user_library [fixture-folder] [runs]
//
// With a fixture folder the art is built there once and kept; the program
// files are copied in fresh each time.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_size.h"
#include "library/fs_path.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "support/run_program.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBIW_WINDOWS_UTF8
#include "stb/stb_image_write.h"

namespace {

using Clock = std::chrono::steady_clock;

const int kGames = bench::sized(1700, 12);
const int kRoms = bench::sized(300, 6);
constexpr int kCoverW = 600;
constexpr int kCoverH = 900;
// Game i gets picture i % 24, so only 24 JPEGs are encoded while every game folder still holds its
// own cover file; game 25 shares picture 1.
constexpr int kCoverKinds = 24;  // distinct pictures, shared round the folders

// Binary mode keeps the JPEG bytes free of newline translation. False means the file could not be
// opened.
bool writeBytes(const std::string& path, const std::string& data) {
    FILE* f = _wfopen(ql::utf8ToWide(path).c_str(), L"wb");
    if (!f) return false;
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
    return true;
}

// The JPEG writer hands over its output in pieces, so each call appends to the std::string passed
// as context.
void appendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

// A photo-like cover: gradients and noise, so it compresses like real art.
std::string makeCoverJpeg(int kind) {
    std::vector<unsigned char> px(size_t(kCoverW) * kCoverH * 3);
    // The seed depends on kind alone, so a given kind yields the same picture on every run and
    // results stay comparable.
    uint32_t seed = 2166136261u ^ uint32_t(kind * 7919);
    for (int y = 0; y < kCoverH; ++y) {
        for (int x = 0; x < kCoverW; ++x) {
            // The unsigned product wraps at 32 bits by design. The top five bits give 0 to 31, so
            // noise runs from -16 to 15.
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 27) - 16;
            unsigned char* p = &px[(size_t(y) * kCoverW + x) * 3];
            // The clamp matters before the cast: at x = 599 with kind 23 the sum is 254 + 207 plus
            // noise, which would wrap in a byte instead of staying at 255.
            p[0] = (unsigned char)std::clamp((x * 255) / kCoverW + kind * 9 + noise, 0, 255);
            p[1] = (unsigned char)std::clamp((y * 255) / kCoverH + noise, 0, 255);
            p[2] = (unsigned char)std::clamp(((x ^ y) & 0xFF) / 2 + kind * 5 + noise, 0, 255);
        }
    }
    std::string out;
    stbi_write_jpg_to_func(appendBytes, &out, kCoverW, kCoverH, 3, px.data(), 88);
    return out;
}

std::string exeDir() {
    wchar_t buf[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::string path = ql::wideToUtf8(std::wstring(buf, n));
    return path.substr(0, path.find_last_of("\\/"));
}

// Success depends on the four named files alone, and the first that cannot be copied stops the
// work. The assets are copied as far as they can be listed, without affecting the result.
bool copyProgramFiles(const std::string& from, const std::string& to) {
    for (const char* name : {"Lumaro.exe", "SDL2.dll", "gamecontrollerdb.txt", "README.txt"})
        if (!ql::copyFileReplacing(from + "\\" + name, to + "\\" + name)) return false;
    std::vector<ql::FsEntry> assets;
    ql::listDirNoFollow(from + "\\assets", assets);
    CreateDirectoryW(ql::utf8ToWide(to + "\\assets").c_str(), nullptr);
    for (const auto& a : assets) ql::copyFileReplacing(a.path, to + "\\assets\\" + a.name);
    return true;
}

void buildFixture(const std::string& root) {
    const auto t0 = Clock::now();
    std::vector<std::string> covers;
    for (int k = 0; k < kCoverKinds; ++k) covers.push_back(makeCoverJpeg(k));
    const std::string exe(256 * 1024, 'x');
    const std::string games = root + "\\Games";
    // CreateDirectoryW makes one level at a time, so root must come before Games, and Games before
    // the game folders.
    CreateDirectoryW(ql::utf8ToWide(root).c_str(), nullptr);
    CreateDirectoryW(ql::utf8ToWide(games).c_str(), nullptr);
    for (int i = 0; i < kGames; ++i) {
        const std::string dir = games + "\\Game " + std::to_string(i);
        CreateDirectoryW(ql::utf8ToWide(dir).c_str(), nullptr);
        writeBytes(dir + "\\Game" + std::to_string(i) + ".exe", exe);
        writeBytes(dir + "\\cover.jpg", covers[size_t(i % kCoverKinds)]);
    }
    // Each pair is a folder name and its file extension, taken in turn: ROM 4 has 4 % 3 = 1 and
    // becomes ps1\Rom Title 4.chd.
    const char* systems[][2] = {{"retroarch", ".sfc"}, {"ps1", ".chd"}, {"ps2", ".iso"}};
    CreateDirectoryW(ql::utf8ToWide(root + "\\ROMs").c_str(), nullptr);
    for (int i = 0; i < kRoms; ++i) {
        const std::string dir = root + "\\ROMs\\" + systems[i % 3][0];
        // After the first three ROMs the folder already exists; the call then fails without harm,
        // so its result is not looked at.
        CreateDirectoryW(ql::utf8ToWide(dir).c_str(), nullptr);
        writeBytes(dir + "\\Rom Title " + std::to_string(i) + systems[i % 3][1], std::string(4096, 'r'));
    }
    std::printf("fixture: %d game folders with a %d x %d JPEG cover (%zu KiB each), %d ROMs, built in %.0f ms\n",
                kGames, kCoverW, kCoverH, covers[0].size() / 1024, kRoms,
                std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
}

// Reads lines of the form name=value, split at the first '='; "first-frame-ms=12.5" gives that
// name and 12.5. Lines without '=' are skipped, the order is kept, and a value that is not a
// number becomes 0.
std::vector<std::pair<std::string, double>> parseFigures(const std::string& output) {
    std::vector<std::pair<std::string, double>> out;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        // The last line may lack a newline; it then ends at the end of the text, and start moves
        // past the size, which ends the loop.
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        const size_t eq = line.find('=');
        if (eq != std::string::npos) out.emplace_back(line.substr(0, eq), std::atof(line.c_str() + eq + 1));
        start = end + 1;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const bool keep = argc > 1;
    // At least two runs, so there is a later start to compare with the first. Text that is not a
    // number counts as 0 and also gives two.
    const int runs = argc > 2 ? std::max(2, std::atoi(argv[2])) : 3;
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    // GetTempPathW returns a path ending in a backslash, so the folder name is appended directly.
    const std::string root = keep ? ql::wideToUtf8(ql::pathFromUtf8(argv[1]).wstring())
                                  : ql::wideToUtf8(tmp) + "lumaro_bench_user_library";
    // The mark is written only after buildFixture returns, so a build that was interrupted leaves
    // none and the next run starts over. Whatever stands at root is removed before building.
    const std::string mark = root + "\\.fixture_ready";
    if (!keep || !ql::pathExistsFollow(mark)) {
        ql::removeTreeNoFollow(root);
        buildFixture(root);
        writeBytes(mark, "");
    } else {
        std::printf("fixture: %d game folders, %d ROMs reused\n", kGames, kRoms);
    }
    // A first run always builds the library afresh.
    DeleteFileW(ql::utf8ToWide(root + "\\lumaro.json").c_str());
    const std::string portable = exeDir() + "\\..\\Lumaro";
    if (!copyProgramFiles(portable, root)) {
        std::printf("cannot copy the program from %s\n", portable.c_str());
        return 1;
    }

    // The library file is deleted before this loop and not between runs, so later starts find what
    // the first one saved.
    for (int run = 0; run < runs; ++run) {
        const char* label = run == 0 ? "first start (scan adds everything)" : "later start";
        const auto t0 = Clock::now();
        // The environment value names a loopback address, so requests that use it stay on this
        // machine and network speed does not enter the figures.
        const ql::test::ProgramRun r = ql::test::runProgram(root + "\\Lumaro.exe", {"--smoke-test", "--print-frame-times"},
                                                            root, 300000, {{"LUMARO_SERVICE_BASE", "http://127.0.0.1:9"}});
        // Taken before the output is parsed, so it covers launching the process, its whole run and
        // its exit.
        const double wall = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (!r.finished || r.exitCode != 0) {
            std::printf("%s: the program failed (exit %lu): %s\n", label, r.exitCode, r.output.c_str());
            return 1;
        }
        const auto f = parseFigures(r.output);
        // Returns the first figure with that name, or -1 when the program printed none, so a
        // missing figure cannot pass for a measured 0.
        auto get = [&](const std::string& k) {
            for (const auto& [name, v] : f)
                if (name == k) return v;
            return -1.0;
        };
        std::printf("%s:\n", label);
        // Only names that begin with "startup-" are listed. The cut drops those 8 characters and a
        // 3-character ending such as "-ms": "startup-scan-ms" has 15, so 15 - 11 = 4 remain,
        // "scan".
        for (const auto& [k, v] : f)
            if (k.rfind("startup-", 0) == 0) std::printf("  start-up step %-18s %8.1f ms\n", k.substr(8, k.size() - 11).c_str(), v);
        // The goals are printed for the reader only; a slow figure does not change the exit code.
        std::printf("  first frame drawn %.0f ms after launch (goal: under 1000 ms)\n", get("first-frame-at-ms"));
        std::printf("  first frame itself %.1f ms\n", get("first-frame-ms"));
        std::printf("  later frames' work (tick + ImGui + GL draw, not the swap's wait for the display) while the start-up scan "
                    "runs and %d covers arrive: %d frames, mean %.2f ms, worst %.2f ms (goal: under 16 ms)\n",
                    int(get("covers-shown")), int(get("later-frames")), get("later-mean-ms"), get("later-worst-ms"));
        std::printf("  worst step of a later frame: tick %.2f ms, ImGui frame %.2f ms, GL draw %.2f ms, swap %.2f ms\n",
                    get("later-worst-tick-ms"), get("later-worst-imgui-ms"), get("later-worst-draw-ms"),
                    get("later-worst-swap-ms"));
        std::printf("  whole process, timed from outside: %.0f ms\n", wall);
    }
    // The fixture stays on disk, even in the temporary folder; the next run without a folder
    // argument removes it before building.
    return 0;
}

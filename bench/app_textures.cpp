// The cover texture cache at 10,000 entries: the cost of a hit (what every
// card pays every frame) and of a miss (which queues a decode). No GL context:
// decodes land as empty handles, which a hit returns the same way.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/textures.h"
#include "bench_size.h"

namespace {
using Clock = std::chrono::steady_clock;
}

int main() {
    const int count = bench::sized(10000, 200);
    const std::string root = "C:\\Users\\player\\Games\\Lumaro";
    std::vector<ql::GameEntry> games(count);
    for (int i = 0; i < count; ++i) {
        games[size_t(i)].id = "steam_benchmark_game_" + std::to_string(i);
        games[size_t(i)].coverRel = "Covers/steam_benchmark_game_" + std::to_string(i) + ".jpg";
    }
    ql::TextureManager tm;

    auto t0 = Clock::now();
    for (const auto& e : games) tm.getCoverTexture(root, e);
    const double missUs = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / count;
    tm.finishPending();

    const int rounds = 50;
    double best = 1e9;
    size_t sink = 0;
    for (int r = 0; r < rounds; ++r) {
        t0 = Clock::now();
        for (const auto& e : games) sink += tm.getCoverTexture(root, e).width;
        best = std::min(best, std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / count);
    }
    std::printf("cover cache miss (queues a decode): %.2f us\n", missUs);
    std::printf("cover cache hit: %.3f us per call, best round of %d over %d entries (goal: under 0.5 us)%s\n", best,
                rounds, count, sink ? " " : "");
    return 0;
}

// The library writer's cost to the UI thread: what LibrarySaver::save takes
// to hand over a state after each kind of change at 10,000 entries, and what
// the writer then spends on it. One line per figure.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_entries.h"
#include "bench_size.h"
#include "library/layout.h"
#include "library/library_file.h"
#include "library/library_saver.h"
#include "platform/host.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// measure() adds one time to saveMs per round and sorts the list before returning, so print() can
// take the median by index and the worst from the back.
struct Figure {
    std::vector<double> saveMs;  // save() on the calling thread
    double writerMs = 0;         // worst wait for the writer after it
};

// Runs `rounds` times: `setUp` brings the library to the state before the
// change (handed over and written), `change` makes the change and returns
// the entries it names; only save() is timed on the calling thread.
Figure measure(int rounds, ql::LibrarySaver& saver, ql::LauncherConfig& config, std::vector<ql::GameEntry>& games,
               const std::function<void()>& setUp,
               const std::function<std::vector<const ql::GameEntry*>()>& change, bool& ok) {
    Figure f;
    for (int r = 0; r < rounds; ++r) {
        setUp();
        // The writer is brought level with `games` and emptied before the change, so the timed
        // save() below meets that one change and no backlog from set-up or an earlier round.
        saver.saveAll(config, games);
        saver.sweep(config, games, 0);
        // flush() stands left of `&&` so that it still runs after an earlier failure; the other
        // way round, one failed save would skip each later wait.
        ok = saver.flush() && ok;
        // These pointers lead into `games`, so nothing may resize or reorder it between change()
        // and save().
        const std::vector<const ql::GameEntry*> named = change();
        const auto t0 = Clock::now();
        saver.save(config, games, named);
        f.saveMs.push_back(msSince(t0));
        // The second clock starts once save() has returned, so writerMs holds just the wait that
        // remains, not work the writer did meanwhile.
        const auto w0 = Clock::now();
        ok = saver.flush() && ok;
        f.writerMs = std::max(f.writerMs, msSince(w0));
        saver.sweep(config, games, 0);
        ok = saver.flush() && ok;
    }
    std::sort(f.saveMs.begin(), f.saveMs.end());
    return f;
}

// Needs at least one round, as it indexes saveMs. For an even count it takes the upper middle
// value: index 5 of 10 rounds; with the 2 rounds of a small run, median and worst are the same
// figure.
void print(const char* what, size_t entries, const Figure& f, const char* goal) {
    std::printf("saver save() %s at %zu entries: %.3f ms median, %.3f ms worst of %zu on the UI thread "
                "(goal: under %s); the writer's wait after it: %.1f ms worst\n",
                what, entries, f.saveMs[f.saveMs.size() / 2], f.saveMs.back(), f.saveMs.size(), goal, f.writerMs);
}

}  // namespace

int main() {
    const int kEntries = bench::sized(10000, 300);
    const int kFirstStart = bench::sized(2001, 60);
    const int kRounds = bench::sized(10, 2);
    std::vector<ql::GameEntry> library;
    library.reserve(kEntries + kFirstStart);
    for (int i = 0; i < kEntries; ++i) library.push_back(bench::realisticEntry(i));
    std::vector<ql::GameEntry> found;  // a first start's new entries
    // Numbering goes on where `library` ends, 10000 to 12000 at full size, so no index is used for
    // both lists.
    for (int i = 0; i < kFirstStart; ++i) found.push_back(bench::realisticEntry(kEntries + i));
    ql::LauncherConfig config = bench::realisticConfig();
    const std::filesystem::path rootPath = bench::makeLibraryRoot(L"lumaro_bench_saver_");
    std::error_code ec;
    const std::string root = ql::wideToUtf8(rootPath.wstring());

    bool ok = true;
    std::vector<ql::GameEntry> games = library;
    ql::LibrarySaver saver;
    saver.start(root);
    saver.prime(games);
    const auto whole = [&] { games = library; };
    // Shared by the two edit measurements and not reset between them: at full size the single
    // edits use 1 to 10, the hundreds 11 to 20.
    int k = 0;

    const Figure oneEdit = measure(kRounds, saver, config, games, [] {}, [&]() -> std::vector<const ql::GameEntry*> {
        // A stride of 997 spreads the edits over the library: entries 997, 1994 and so on to 9970
        // at full size. Set-up is empty here, so the edits of earlier rounds stay.
        ql::GameEntry& e = games[size_t(++k * 997) % games.size()];
        e.favorite = !e.favorite;
        return {&e};
    }, ok);
    const Figure hundred = measure(kRounds, saver, config, games, [] {}, [&] {
        std::vector<const ql::GameEntry*> named;
        ++k;
        for (size_t i = 0; i < 100; ++i) {
            // 97 shares no factor with 10000 or 300, so the 100 steps hit 100 different entries.
            // With k at 11 they are 11, 108, up to 9614.
            ql::GameEntry& e = games[(i * 97 + size_t(k)) % games.size()];
            e.genre = "Puzzle " + std::to_string(k);
            named.push_back(&e);
        }
        return named;
    }, ok);
    const Figure oneAppend = measure(kRounds, saver, config, games, whole, [&]() -> std::vector<const ql::GameEntry*> {
        games.push_back(found[0]);
        // The address is taken after push_back, which may move the whole vector.
        return {&games.back()};
    }, ok);
    // Serves both first-start cases, since it appends to whatever set-up left. Pointers are
    // gathered after the insert because growth would invalidate earlier ones.
    const auto appendFound = [&]() {
        std::vector<const ql::GameEntry*> named;
        const size_t from = games.size();
        games.insert(games.end(), found.begin(), found.end());
        for (size_t i = from; i < games.size(); ++i) named.push_back(&games[i]);
        return named;
    };
    // A small run has just 300 entries, so the cap keeps the range copied below inside `library`.
    const size_t kSecondStart = std::min<size_t>(2000, library.size());
    const Figure firstStartEmpty = measure(kRounds, saver, config, games, [&] { games.clear(); }, appendFound, ok);
    const Figure firstStartOn2000 = measure(kRounds, saver, config, games, [&] {
        games.assign(library.begin(), library.begin() + static_cast<std::ptrdiff_t>(kSecondStart));
    }, appendFound, ok);
    // The erased entry has no address left to name, so save() gets an empty list and has only
    // `games` to show the removal. At 10,000 entries index 3333 goes and the 6,666 behind it move
    // down.
    const Figure oneRemoval = measure(kRounds, saver, config, games, whole, [&]() -> std::vector<const ql::GameEntry*> {
        games.erase(games.begin() + static_cast<std::ptrdiff_t>(games.size() / 3));
        return {};
    }, ok);

    // The writer's file after all of it is saveLibrary's.
    games = library;
    saver.saveAll(config, games);
    ok = saver.flush() && ok;
    // The writer is stopped before its files are deleted. Deletion errors go to `ec` and do not
    // touch the exit code.
    saver.stop();
    std::filesystem::remove(rootPath / L"lumaro.json", ec);
    std::filesystem::remove(rootPath / L"lumaro.json.tmp", ec);
    std::filesystem::remove(rootPath, ec);

    const size_t n = library.size();
    print("of one edit", n, oneEdit, "0.3 ms");
    print("of 100 changes", n, hundred, "0.3 ms");
    print("of one entry appended", n, oneAppend, "0.3 ms");
    print(("of " + std::to_string(found.size()) + " entries appended to an empty library (a first start)").c_str(), found.size(),
          firstStartEmpty, "5 ms");
    print(("of " + std::to_string(found.size()) + " entries appended to " + std::to_string(kSecondStart) + " (a first start)").c_str(),
          kSecondStart + found.size(), firstStartOn2000, "5 ms");
    print("of one removal", n - 1, oneRemoval, "0.3 ms");
    if (!ok) std::printf("ERROR: a save failed\n");
    // Only failed flushes set the exit code; a figure over its goal is printed and still returns
    // 0.
    return ok ? 0 : 1;
}

// Library store: saveLibrary / loadLibrary of 10,000 realistic entries, the
// writer thread's road (what an edit costs the UI thread, what the write
// costs the writer), and the throughput of our JSON reader and writer against
// nlohmann-json on the same text in the same run. One line per figure.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_entries.h"
#include "bench_size.h"
#include "library/json.h"
#include "library/layout.h"
#include "library/library_file.h"
#include "library/library_saver.h"
#include "platform/host.h"

namespace {

using Clock = std::chrono::steady_clock;

// Best of `rounds` runs, in milliseconds: the least disturbed measurement.
double bestMs(int rounds, const std::function<void()>& fn) {
    // A start value above any real timing, so the first round replaces it.
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = Clock::now();
        fn();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        best = std::min(best, ms);
    }
    return best;
}

// A file that cannot be opened gives an empty string, the same as an empty file; callers that care
// must check for that.
std::string readAll(const std::filesystem::path& path) {
    std::string out;
    std::FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return out;
    char buf[1 << 16];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, got);
    std::fclose(f);
    return out;
}

}  // namespace

int main() {
    const int kEntries = bench::sized(10000, 200);
    std::vector<ql::GameEntry> games;
    games.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i) games.push_back(bench::realisticEntry(i));
    ql::LauncherConfig config = bench::realisticConfig();
    // The accented letter makes the path non-ASCII, so each save and load here also goes through
    // the UTF-8 conversion of `root`.
    const std::filesystem::path rootPath = bench::makeLibraryRoot(L"lumaro_bench_\u00e9_");
    std::error_code ec;
    const std::string root = ql::wideToUtf8(rootPath.wstring());

    bool ok = true;
    // The flush of each save's data before its move, timed on the write road.
    std::vector<double> flushMs;
    Clock::time_point written;
    // The hook notes the time at Written and adds the time elapsed at Flushed, so each sample
    // covers the flush alone, without building or writing the text.
    ql::setLibraryWriteHook([&](ql::LibraryWriteStep step, const std::filesystem::path&) {
        if (step == ql::LibraryWriteStep::Written) written = Clock::now();
        if (step == ql::LibraryWriteStep::Flushed)
            flushMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - written).count());
    });
    const double saveMs = bestMs(10, [&] { ok = ql::saveLibrary(root, config, games) && ok; });
    // Removed before the saver starts, so its writes add no samples to flushMs, and before the
    // locals the hook refers to go out of scope.
    ql::setLibraryWriteHook(nullptr);
    std::sort(flushMs.begin(), flushMs.end());
    const auto fileSize = std::filesystem::file_size(rootPath / L"lumaro.json", ec);
    size_t loadedCount = 0;
    // Timed without freeing the records read (the program keeps them).
    double loadMs = 1e300;
    // bestMs() does not fit here: locals of its callback would be destroyed inside the timing. In
    // this loop the time is taken first, and `c` and `g` are freed at the end of the body.
    for (int i = 0; i < 10; ++i) {
        ql::LauncherConfig c;
        std::vector<ql::GameEntry> g;
        const auto t0 = Clock::now();
        ok = ql::loadLibrary(root, c, g) && ok;
        loadMs = std::min(loadMs, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        loadedCount = g.size();
    }
    const double readMs = bestMs(5, [&] { std::string t = readAll(rootPath / L"lumaro.json"); });

    // The same text for both codecs: the file just written.
    const std::string text = readAll(rootPath / L"lumaro.json");
    const double mb = static_cast<double>(text.size()) / (1024.0 * 1024.0);

    // Kept outside the callback because the dump below writes this parsed tree out again.
    ql::JsonValue ours;
    const double oursParseMs = bestMs(5, [&] {
        ql::JsonValue v;
        // Each round builds a new parser at offset 0, so each reads the whole text from its start.
        ql::JsonParser p{&text, 0};
        ok = p.parseVal(v) && ok;
        // Moved out so the tree can outlive the round. From the second round on, the previous tree
        // is also released within the timing, as happens with nlohmann-json below.
        ours = std::move(v);
    });
    nlohmann::json theirs;
    // This parser throws on bad text instead of returning false, so its result does not go into
    // `ok`.
    const double theirsParseMs = bestMs(5, [&] { theirs = nlohmann::json::parse(text); });

    size_t oursDumpSize = 0, theirsDumpSize = 0;
    const double oursDumpMs = bestMs(5, [&] {
        std::string out;
        ql::jsonDumpImpl(ours, out, 0);
        oursDumpSize = out.size();
    });
    const double theirsDumpMs = bestMs(5, [&] {
        std::string out = theirs.dump(2);
        theirsDumpSize = out.size();
    });

    // The writer thread's road: the UI thread hands over the state, the writer writes it.
    ql::LibrarySaver saver;
    saver.start(root);
    // One round only, since start-up primes once; bestMs() serves here as a plain stopwatch.
    const double primeMs = bestMs(1, [&] { saver.prime(games); });
    std::vector<double> handMs;
    double writeMs = 0, sweepMs = 0;
    for (int i = 0; i < 20; ++i) {
        // The stride of 37 picks a different entry each time: 0, 37, 74, up to 703 at full size,
        // wrapping round at 200 entries in a small run.
        ql::GameEntry& edited = games[size_t(i * 37) % games.size()];
        edited.favorite = !edited.favorite;
        const auto t0 = Clock::now();
        saver.save(config, games, {&edited});
        handMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        const auto s0 = Clock::now();
        // The sweep comes between hand-over and flush, so writeMs below counts only what the
        // writer still has to do once the sweep has returned.
        saver.sweep(config, games, 0);
        sweepMs = std::max(sweepMs, std::chrono::duration<double, std::milli>(Clock::now() - s0).count());
        const auto w0 = Clock::now();
        ok = saver.flush() && ok;
        writeMs = std::max(writeMs, std::chrono::duration<double, std::milli>(Clock::now() - w0).count());
    }
    std::sort(handMs.begin(), handMs.end());
    // Both roads write the same file, so this result must be read into memory before the saver
    // writes over it. The saver was flushed in the last round and has no edit pending.
    ok = ql::saveLibrary(root, config, games) && ok;
    const std::string fromSaveLibrary = readAll(rootPath / L"lumaro.json");
    saver.saveAll(config, games);
    ok = saver.flush() && ok;
    const std::string fromSaver = readAll(rootPath / L"lumaro.json");
    saver.stop();
    // The test for empty matters: two failed reads would both give "" and compare as equal.
    const bool sameBytes = !fromSaver.empty() && fromSaver == fromSaveLibrary;
    ok = sameBytes && ok;

    std::filesystem::remove(rootPath / L"lumaro.json", ec);
    std::filesystem::remove(rootPath / L"lumaro.json.tmp", ec);
    std::filesystem::remove(rootPath, ec);

    std::printf("entries: %d (loaded back: %zu)\n", kEntries, loadedCount);
    std::printf("library file size: %.2f MiB (%llu bytes)\n", static_cast<double>(fileSize) / (1024.0 * 1024.0),
                static_cast<unsigned long long>(fileSize));
    std::printf("loadLibrary: %.1f ms per call (goal: under 250 ms)\n", loadMs);
    std::printf("  of which the file read alone: %.1f ms (goal: within loadLibrary's 250 ms)\n", readMs);
    // Speed is MiB divided by seconds: 10 MiB parsed in 50 ms gives 10 / 0.05 = 200 MiB/s.
    std::printf("parse into values, ours: %.1f ms, %.0f MiB/s (goal: none, the reader of replies and manifests)\n",
                oursParseMs, mb / (oursParseMs / 1000.0));
    std::printf("parse into values, nlohmann-json: %.1f ms, %.0f MiB/s (goal: none, for comparison)\n", theirsParseMs,
                mb / (theirsParseMs / 1000.0));
    std::printf("saveLibrary: %.1f ms per call, on the writer thread (goal: under 1000 ms)\n", saveMs);
    // Without hook samples the list is empty and neither the index nor back() would be valid.
    // handMs needs no such test, as its loop runs 20 times at either size.
    if (!flushMs.empty())
        std::printf("  of which the flush to disk before the move: %.1f ms median, %.1f ms worst of %zu\n",
                    flushMs[flushMs.size() / 2], flushMs.back(), flushMs.size());
    std::printf("saver prime, every entry's text at start-up: %.1f ms (goal: within start-up's 600 ms)\n", primeMs);
    // Index 10 of the 20 sorted times, the upper of the two middle values.
    std::printf("saver hand-over of an edit: %.2f ms median, %.2f ms worst of 20 on the UI thread (goal: under 2 ms)\n",
                handMs[handMs.size() / 2], handMs.back());
    std::printf("saver sweep, every entry checked for changes: %.1f ms worst of 20, spread over frames "
                "(goal: under 1000 ms at 1 ms a frame)\n", sweepMs);
    std::printf("saver write of an edit: %.1f ms worst of 20, on the writer thread (goal: under 1000 ms)\n", writeMs);
    std::printf("saver file equals saveLibrary's byte for byte: %s (goal: yes)\n", sameBytes ? "yes" : "NO");
    std::printf("dump, ours: %.1f ms, %zu bytes (goal: none, for comparison)\n", oursDumpMs, oursDumpSize);
    std::printf("dump, nlohmann-json (indent 2): %.1f ms, %zu bytes (goal: none, for comparison)\n", theirsDumpMs,
                theirsDumpSize);
    if (!ok) std::printf("ERROR: a save, load or parse failed\n");
    // `ok` also turns false when the two files differ, so a mismatch fails the run just as a
    // failed save does; slow figures do not.
    return ok ? 0 : 1;
}

// The library's writer thread and the kept entry texts it writes from.
#include "library/library_saver.h"

#include <algorithm>
#include <unordered_map>

#include "library/library_file.h"

namespace ql {

LibrarySaver::~LibrarySaver() { stop(); }

void LibrarySaver::start(const std::string& root) {
    stop();
    std::lock_guard<std::mutex> lock(mutex_);
    root_ = root;
    stopping_ = false;
    writer_ = std::thread([this] { writerLoop(); });
}

bool LibrarySaver::running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return writer_.joinable();
}

const std::shared_ptr<const std::string>& LibrarySaver::textAt(size_t i) const {
    return chunks_[i / kChunk]->texts[i % kChunk];
}

void LibrarySaver::refreshTexts(const std::vector<GameEntry>& games) {
    const size_t n = games.size();
    std::vector<uint64_t> fingerprints(n);
    std::vector<std::shared_ptr<Chunk>> chunks((n + kChunk - 1) / kChunk);
    for (size_t c = 0; c < chunks.size(); ++c) {
        chunks[c] = std::make_shared<Chunk>();
        chunks[c]->texts.resize(std::min(kChunk, n - c * kChunk));
    }
    // Entries that were added, removed or moved keep their texts: found by fingerprint.
    std::unordered_map<uint64_t, std::shared_ptr<const std::string>> byFingerprint;
    bool mapBuilt = false;
    for (size_t i = 0; i < n; ++i) {
        const uint64_t fp = libraryEntryFingerprint(games[i]);
        fingerprints[i] = fp;
        std::shared_ptr<const std::string>& slot = chunks[i / kChunk]->texts[i % kChunk];
        if (i < fingerprints_.size() && fingerprints_[i] == fp) {
            slot = textAt(i);
            continue;
        }
        if (!mapBuilt) {
            mapBuilt = true;
            for (size_t j = 0; j < fingerprints_.size(); ++j) byFingerprint.emplace(fingerprints_[j], textAt(j));
        }
        if (auto it = byFingerprint.find(fp); it != byFingerprint.end()) {
            slot = it->second;
            continue;
        }
        scratch_.clear();
        appendLibraryEntryText(scratch_, games[i]);
        slot = std::make_shared<const std::string>(scratch_);
    }
    fingerprints_ = std::move(fingerprints);
    chunks_ = std::move(chunks);
    ids_.resize(n);
    for (size_t i = 0; i < n; ++i)
        if (ids_[i] != games[i].id) ids_[i] = games[i].id;
    sweeping_ = sweepAgain_ = sweepFound_ = false;
    sweepPos_ = 0;
}

bool LibrarySaver::listChanged(const std::vector<GameEntry>& games,
                               const std::vector<const GameEntry*>& named) const {
    if (games.size() != ids_.size()) return true;
    // Only where the edit points: every id costs a cache miss into the list,
    // too much for each typed key on a long list. An entry that came, went
    // or moved with no entry named at its place is the sweep's to find.
    for (const GameEntry* e : named) {
        if (!e || e < games.data() || e >= games.data() + games.size()) continue;
        if (e->id != ids_[static_cast<size_t>(e - games.data())]) return true;
    }
    return false;
}

bool LibrarySaver::recheck(const std::vector<GameEntry>& games, size_t i) {
    const uint64_t fp = libraryEntryFingerprint(games[i]);
    if (fp == fingerprints_[i]) return false;
    fingerprints_[i] = fp;
    if (ids_[i] != games[i].id) ids_[i] = games[i].id;
    std::shared_ptr<Chunk>& chunk = chunks_[i / kChunk];
    if (chunk->handed) {
        chunk = std::make_shared<Chunk>(*chunk);
        chunk->handed = false;
    }
    scratch_.clear();
    appendLibraryEntryText(scratch_, games[i]);
    chunk->texts[i % kChunk] = std::make_shared<const std::string>(scratch_);
    return true;
}

void LibrarySaver::handOver(const LauncherConfig& config) {
    auto snapshot = std::make_unique<Snapshot>();
    snapshot->configText = libraryConfigText(config);
    snapshot->chunks.assign(chunks_.begin(), chunks_.end());
    for (const auto& chunk : chunks_) chunk->handed = true;
    std::unique_ptr<Snapshot> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dropped = std::move(pending_);
        pending_ = std::move(snapshot);
        ++handedSeq_;
    }
    wake_.notify_one();
    // `dropped` (a state never written) is freed here, outside the lock.
}

void LibrarySaver::prime(const std::vector<GameEntry>& games) { refreshTexts(games); }

void LibrarySaver::save(const LauncherConfig& config, const std::vector<GameEntry>& games,
                        const std::vector<const GameEntry*>& likelyChanged) {
    if (!running()) return;
    // A text kept for position i is another entry's once entries came or
    // went or moved: then every entry is matched again (by fingerprint, so
    // texts are reused, not made again).
    if (listChanged(games, likelyChanged)) {
        refreshTexts(games);
    } else {
        for (const GameEntry* e : likelyChanged) {
            if (!e || e < games.data() || e >= games.data() + games.size()) continue;
            recheck(games, static_cast<size_t>(e - games.data()));
        }
        if (sweeping_) {
            sweepAgain_ = true;
        } else {
            sweeping_ = true;
            sweepPos_ = 0;
            sweepFound_ = false;
            sweepStart_ = std::chrono::steady_clock::now();
        }
    }
    handOver(config);
}

void LibrarySaver::saveAll(const LauncherConfig& config, const std::vector<GameEntry>& games) {
    if (!running()) return;
    refreshTexts(games);
    handOver(config);
}

void LibrarySaver::sweep(const LauncherConfig& config, const std::vector<GameEntry>& games, double budgetMs) {
    if (!sweeping_ || !running()) return;
    if (games.size() != ids_.size()) {
        ++sweepFoundEntries_;  // entries came or went with no save at all
        saveAll(config, games);
        return;
    }
    using Clock = std::chrono::steady_clock;
    const auto now = Clock::now();
    // A sweep falling behind (slow or rare frames) gets more of each frame,
    // and near its deadline all it needs.
    const auto age = now - sweepStart_;
    if (age >= std::chrono::milliseconds(kMaxSweepMs)) budgetMs = 0;
    else if (age >= std::chrono::milliseconds(kMaxSweepMs / 3)) budgetMs *= 4;
    const bool limited = budgetMs > 0;
    const auto until = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(budgetMs));
    const size_t n = games.size();
    while (sweepPos_ < n) {
        if (recheck(games, sweepPos_)) {
            sweepFound_ = true;
            ++sweepFoundEntries_;
        }
        ++sweepPos_;
        // The clock is read every few entries only.
        if (limited && sweepPos_ % 16 == 0 && Clock::now() >= until) return;
    }
    const bool found = sweepFound_;
    sweeping_ = sweepAgain_;
    sweepAgain_ = sweepFound_ = false;
    sweepPos_ = 0;
    sweepStart_ = Clock::now();
    if (found) handOver(config);
}

bool LibrarySaver::flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!writer_.joinable()) return lastOk_;
    const uint64_t want = handedSeq_;
    urgent_ = true;
    wake_.notify_one();
    written_.wait(lock, [&] { return doneSeq_ >= want; });
    urgent_ = false;
    return lastOk_;
}

bool LibrarySaver::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!writer_.joinable()) return lastOk_;
        stopping_ = true;
    }
    wake_.notify_one();
    writer_.join();  // the writer writes what is pending before it ends
    std::lock_guard<std::mutex> lock(mutex_);
    return lastOk_;
}

uint64_t LibrarySaver::failureRuns() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failureRuns_;
}

void LibrarySaver::writerLoop() {
    using Clock = std::chrono::steady_clock;
    std::string buffer;  // the document's text, kept between writes
    std::vector<const std::string*> texts;
    Clock::time_point lastStart = Clock::now() - std::chrono::milliseconds(kMinWriteGapMs);
    std::unique_ptr<Snapshot> failed;  // the newest state, when its write failed
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (failed) {
            // Tried again on its own unless a newer state comes first; at the
            // end the last try stands.
            wake_.wait_for(lock, std::chrono::milliseconds(kRetryFailedMs), [&] { return pending_ || stopping_; });
            if (!pending_ && stopping_) break;
            if (!pending_) pending_ = std::move(failed);
            failed.reset();
        } else {
            wake_.wait(lock, [&] { return pending_ || stopping_; });
            if (!pending_) break;  // stopping with nothing left to write
        }
        // Keep a gap between writes unless someone waits for this one.
        const auto due = lastStart + std::chrono::milliseconds(kMinWriteGapMs);
        wake_.wait_until(lock, due, [&] { return urgent_ || stopping_; });
        std::unique_ptr<Snapshot> snapshot = std::move(pending_);
        const uint64_t seq = handedSeq_;
        const std::string root = root_;
        lock.unlock();
        lastStart = Clock::now();
        texts.clear();
        for (const auto& chunk : snapshot->chunks)
            for (const auto& text : chunk->texts) texts.push_back(text.get());
        const bool ok = writeLibraryDocument(root, snapshot->configText, texts, buffer);
        if (ok) snapshot.reset();
        lock.lock();
        if (!ok) failed = std::move(snapshot);
        if (!ok && !failing_) ++failureRuns_;
        failing_ = !ok;
        lastOk_ = ok;
        doneSeq_ = seq;
        written_.notify_all();
    }
    // Nothing pending: anyone still waiting has what they wait for.
    doneSeq_ = handedSeq_;
    written_.notify_all();
    lock.unlock();
    failed.reset();
}

}  // namespace ql

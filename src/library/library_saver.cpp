// The library's writer thread and the kept entries it writes from.
#include "library/library_saver.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <unordered_map>

#include "library/library_file.h"
#include "library/slim_sync.h"

namespace ql {

LibrarySaver::~LibrarySaver() { stop(); }

void LibrarySaver::start(const std::string& root) {
    stop();
    std::lock_guard<SlimMutex> lock(mutex_);
    root_ = root;
    stopping_ = false;
    writer_ = std::thread([this] { writerLoop(); });
}

bool LibrarySaver::running() const {
    std::lock_guard<SlimMutex> lock(mutex_);
    return writer_.joinable();
}

size_t LibrarySaver::chunkOf(size_t i) const {
    return static_cast<size_t>(std::upper_bound(chunkStarts_.begin(), chunkStarts_.end(), i) - chunkStarts_.begin()) - 1;
}

LibrarySaver::SlotPtr LibrarySaver::makeSlot(const GameEntry& entry, uint64_t& fingerprint, bool withText) {
    scratch_.clear();
    appendPackedLibraryEntry(scratch_, entry);
    fingerprint = packedEntryFingerprint(scratch_);
    auto slot = std::make_shared<Slot>();
    if (withText) {
        // Made aside and copied: the text takes its size, not a grown capacity.
        textScratch_.clear();
        appendPackedEntryText(textScratch_, scratch_);
        slot->text = textScratch_;
        slot->made = true;
    } else {
        slot->packed = scratch_;
    }
    return slot;
}

LibrarySaver::Taken LibrarySaver::realign(const std::vector<GameEntry>& games, bool withTexts) {
    const size_t n = games.size(), was = ids_.size(), common = std::min(n, was);
    // The entries before and after the part that changed, found by halving:
    // ids are compared at a few places only. What this takes for unchanged
    // and is not (an entry moved far off with nothing named there) the
    // sweep finds by its fingerprint.
    size_t lo = 0, hi = common;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (games[mid].id == ids_[mid]) lo = mid + 1;
        else hi = mid;
    }
    const size_t head = lo;
    lo = 0, hi = common - head;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (games[n - 1 - mid].id == ids_[was - 1 - mid]) lo = mid + 1;
        else hi = mid;
    }
    const size_t tail = lo;
    const size_t wasEnd = was - tail, newEnd = n - tail;

    const auto slotAt = [&](size_t i) -> const SlotPtr& {
        const size_t c = chunkOf(i);
        return chunks_[c]->slots[i - chunkStarts_[c]];
    };
    // The changed part: kept entries found again by id, the others taken now.
    std::unordered_map<std::string_view, size_t> kept;
    if (newEnd > head)
        for (size_t j = head; j < wasEnd; ++j) kept.emplace(ids_[j], j);
    Taken taken;
    taken.from = head;
    taken.now.assign(newEnd - head, false);
    std::vector<SlotPtr> slots;
    std::vector<uint64_t> fingerprints;
    std::vector<std::string> ids;
    slots.reserve(newEnd - head);
    fingerprints.reserve(newEnd - head);
    ids.reserve(newEnd - head);
    for (size_t i = head; i < newEnd; ++i) {
        if (auto it = kept.find(games[i].id); it != kept.end()) {
            slots.push_back(slotAt(it->second));
            fingerprints.push_back(fingerprints_[it->second]);
            kept.erase(it);
        } else {
            uint64_t fp = 0;
            slots.push_back(makeSlot(games[i], fp, withTexts));
            fingerprints.push_back(fp);
            taken.now[i - head] = true;
        }
        ids.push_back(games[i].id);
    }

    // The chunks the changed part touches are made again around it.
    size_t firstChunk = chunks_.size(), lastChunk = chunks_.size();
    std::vector<SlotPtr> around;
    if (was > 0) {
        const size_t first = std::min(head, was - 1);
        firstChunk = chunkOf(first);
        lastChunk = chunkOf(wasEnd > head ? wasEnd - 1 : first) + 1;
        const size_t from = chunkStarts_[firstChunk];
        const size_t to = chunkStarts_[lastChunk - 1] + chunks_[lastChunk - 1]->slots.size();
        around.reserve(to - from + slots.size() - (wasEnd - head));
        for (size_t i = from; i < head; ++i) around.push_back(slotAt(i));
        for (SlotPtr& slot : slots) around.push_back(std::move(slot));
        for (size_t i = wasEnd; i < to; ++i) around.push_back(slotAt(i));
    } else {
        firstChunk = lastChunk = 0;
        around = std::move(slots);
    }
    std::vector<std::shared_ptr<Chunk>> made;
    for (size_t at = 0; at < around.size(); at += kChunk) {
        auto chunk = std::make_shared<Chunk>();
        const size_t end = std::min(around.size(), at + kChunk);
        chunk->slots.assign(std::make_move_iterator(around.begin() + static_cast<std::ptrdiff_t>(at)),
                            std::make_move_iterator(around.begin() + static_cast<std::ptrdiff_t>(end)));
        made.push_back(std::move(chunk));
    }
    chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(firstChunk),
                  chunks_.begin() + static_cast<std::ptrdiff_t>(lastChunk));
    chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(firstChunk), std::make_move_iterator(made.begin()),
                   std::make_move_iterator(made.end()));
    chunkStarts_.resize(chunks_.size());
    for (size_t c = firstChunk; c < chunks_.size(); ++c)
        chunkStarts_[c] = c == 0 ? 0 : chunkStarts_[c - 1] + chunks_[c - 1]->slots.size();

    const auto at = [](auto& v, size_t i) { return v.begin() + static_cast<std::ptrdiff_t>(i); };
    ids_.erase(at(ids_, head), at(ids_, wasEnd));
    ids_.insert(at(ids_, head), std::make_move_iterator(ids.begin()), std::make_move_iterator(ids.end()));
    fingerprints_.erase(at(fingerprints_, head), at(fingerprints_, wasEnd));
    fingerprints_.insert(at(fingerprints_, head), fingerprints.begin(), fingerprints.end());
    return taken;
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
    scratch_.clear();
    appendPackedLibraryEntry(scratch_, games[i]);
    const uint64_t fp = packedEntryFingerprint(scratch_);
    if (fp == fingerprints_[i]) return false;
    fingerprints_[i] = fp;
    if (ids_[i] != games[i].id) ids_[i] = games[i].id;
    const size_t c = chunkOf(i);
    std::shared_ptr<Chunk>& chunk = chunks_[c];
    if (chunk->handed) {
        chunk = std::make_shared<Chunk>(*chunk);
        chunk->handed = false;
    }
    auto slot = std::make_shared<Slot>();
    slot->packed = scratch_;
    chunk->slots[i - chunkStarts_[c]] = std::move(slot);
    return true;
}

void LibrarySaver::handOver(const LauncherConfig& config) {
    auto snapshot = std::make_unique<Snapshot>();
    // Most saves are of entries: the settings' text is made when they changed.
    if (!configText_ || !(config == textConfig_)) {
        configText_ = std::make_shared<const std::string>(libraryConfigText(config));
        textConfig_ = config;
    }
    snapshot->configText = configText_;
    snapshot->chunks.assign(chunks_.begin(), chunks_.end());
    for (const auto& chunk : chunks_) chunk->handed = true;
    std::unique_ptr<Snapshot> dropped;
    bool wake = false;
    {
        std::lock_guard<SlimMutex> lock(mutex_);
        dropped = std::move(pending_);
        pending_ = std::move(snapshot);
        ++handedSeq_;
        wake = writerWaiting_;
    }
    // Waking a thread is a system call, dear under Wine: a writer busy or
    // keeping its gap looks at the pending state by itself.
    if (wake) wake_.notify_one();
    // `dropped` (a state never written) is freed here, outside the lock.
}

void LibrarySaver::prime(const std::vector<GameEntry>& games) {
    fingerprints_.clear();
    ids_.clear();
    chunks_.clear();
    chunkStarts_.clear();
    realign(games, true);
    sweeping_ = sweepAgain_ = sweepFound_ = false;
    sweepPos_ = 0;
}

void LibrarySaver::startSweep() {
    if (sweeping_) {
        sweepAgain_ = true;
        return;
    }
    sweeping_ = true;
    sweepPos_ = 0;
    sweepFound_ = false;
    sweepStart_ = std::chrono::steady_clock::now();
    lastSweepCall_ = sweepStart_;
}

void LibrarySaver::save(const LauncherConfig& config, const std::vector<GameEntry>& games,
                        const std::vector<const GameEntry*>& likelyChanged) {
    if (!running()) return;
    Taken taken;
    if (listChanged(games, likelyChanged)) {
        // Positions moved: a sweep under way starts again from the front,
        // by the deadline of the first.
        taken = realign(games);
        if (sweeping_) {
            sweepPos_ = 0;
            sweepAgain_ = false;
        } else {
            startSweep();
        }
    } else {
        startSweep();
    }
    for (const GameEntry* e : likelyChanged) {
        if (!e || e < games.data() || e >= games.data() + games.size()) continue;
        const size_t i = static_cast<size_t>(e - games.data());
        if (!taken.holds(i)) recheck(games, i);
    }
    handOver(config);
}

void LibrarySaver::saveAll(const LauncherConfig& config, const std::vector<GameEntry>& games) {
    if (!running()) return;
    if (games.size() != ids_.size()) realign(games);
    for (size_t i = 0; i < games.size(); ++i) recheck(games, i);
    sweeping_ = sweepAgain_ = sweepFound_ = false;
    sweepPos_ = 0;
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
    // A sweep falling behind gets more of each frame, never all of one that
    // comes in time: a frame that checks 10,000 entries at once stalls for
    // tens of milliseconds. Rare frames (a minimised window) check the rest
    // at once.
    const auto age = now - sweepStart_;
    const auto sinceLastCall = now - lastSweepCall_;
    lastSweepCall_ = now;
    if (sinceLastCall >= std::chrono::milliseconds(kRareFrameMs)) budgetMs = 0;
    else if (age >= std::chrono::milliseconds(kMaxSweepMs)) budgetMs *= 8;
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
    lastSweepCall_ = sweepStart_;
    if (found) handOver(config);
}

bool LibrarySaver::flush() {
    std::unique_lock<SlimMutex> lock(mutex_);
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
        std::lock_guard<SlimMutex> lock(mutex_);
        if (!writer_.joinable()) return lastOk_;
        stopping_ = true;
    }
    wake_.notify_one();
    writer_.join();  // the writer writes what is pending before it ends
    std::lock_guard<SlimMutex> lock(mutex_);
    return lastOk_;
}

uint64_t LibrarySaver::failureRuns() const {
    std::lock_guard<SlimMutex> lock(mutex_);
    return failureRuns_;
}

void LibrarySaver::makeTexts(const std::vector<std::shared_ptr<const Chunk>>& chunks, std::string& scratch) {
    for (const auto& chunk : chunks)
        for (const SlotPtr& slot : chunk->slots) {
            if (slot->made) continue;
            scratch.clear();
            appendPackedEntryText(scratch, slot->packed);
            slot->text = scratch;
            slot->made = true;
            std::string().swap(slot->packed);
        }
}

void LibrarySaver::writerLoop() {
    using Clock = std::chrono::steady_clock;
    std::string buffer;  // the document's text, kept between writes
    std::string textScratch;  // an entry's text while it is made
    std::vector<const std::string*> texts;
    Clock::time_point lastStart = Clock::now() - std::chrono::milliseconds(kMinWriteGapMs);
    std::unique_ptr<Snapshot> failed;  // the newest state, when its write failed
    std::unique_lock<SlimMutex> lock(mutex_);
    for (;;) {
        if (failed) {
            // Tried again on its own unless a newer state comes first; at the
            // end the last try stands.
            writerWaiting_ = true;
            wake_.wait_for(lock, std::chrono::milliseconds(kRetryFailedMs), [&] { return pending_ || stopping_; });
            writerWaiting_ = false;
            if (!pending_ && stopping_) break;
            if (!pending_) pending_ = std::move(failed);
            failed.reset();
        } else {
            writerWaiting_ = true;
            wake_.wait(lock, [&] { return pending_ || stopping_; });
            writerWaiting_ = false;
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
        makeTexts(snapshot->chunks, textScratch);
        for (const auto& chunk : snapshot->chunks)
            for (const SlotPtr& slot : chunk->slots) texts.push_back(&slot->text);
        const bool ok = writeLibraryDocument(root, *snapshot->configText, texts, buffer);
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

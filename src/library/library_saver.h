// Saves of the library file on a writer thread of their own, so an edit never
// waits for the disk. The calling thread hands over the state to save; the
// writer writes the newest state it has, by saveLibrary's road and with its
// bytes. A changed entry is handed over packed (library_file.h), and the
// writer makes its text and keeps it until the entry changes, so handing over
// costs a pointer per unchanged entry and a packed copy of each changed one.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "library/records.h"
#include "library/slim_sync.h"

namespace ql {

class LibrarySaver {
public:
    LibrarySaver() = default;
    // Writes what is still waiting, then ends the writer.
    ~LibrarySaver();
    LibrarySaver(const LibrarySaver&) = delete;
    LibrarySaver& operator=(const LibrarySaver&) = delete;

    // Starts the writer for the library file in `root` (stops a running one first).
    void start(const std::string& root);
    // Hands the state to the writer at once. Only the settings and the
    // entries in `likelyChanged` (pointers into `games`, null ones skipped)
    // are looked at now; the others are checked by sweep() in the next
    // frames, which hands the state over again if any of them had changed.
    // When entries were added or removed, or a named entry stands where
    // another one stood, the kept entries are lined up with the list by id
    // (only where the list differs), entries new to it are taken now, and
    // sweep() checks the rest; a move that names no entry is found by sweep().
    // Writes start at once when the writer is idle, else when the write under
    // way ends, and at most every kMinWriteGapMs; a state replaced before its
    // write starts is dropped.
    void save(const LauncherConfig& config, const std::vector<GameEntry>& games,
              const std::vector<const GameEntry*>& likelyChanged = {});
    // Looks at every entry now and hands the state over (the end of the
    // program, and whoever must read the file next).
    void saveAll(const LauncherConfig& config, const std::vector<GameEntry>& games);
    // Goes on checking the entries save() did not look at, for up to
    // `budgetMs` (every one left when 0). Called once a frame.
    void sweep(const LauncherConfig& config, const std::vector<GameEntry>& games, double budgetMs);
    // True while entries wait for sweep() to look at them.
    bool sweepPending() const { return sweeping_; }
    // Makes the kept texts for `games` without saving (start-up, after loading,
    // so the first edit does not pay for every entry's text, and the first
    // write waits for none).
    void prime(const std::vector<GameEntry>& games);
    // Waits until the last state handed over is written, or its write failed.
    // True when it is on disk.
    bool flush();
    // flush, then ends the writer; save() does nothing until the next start().
    // True when the last state handed over is on disk.
    bool stop();

    // Runs of failed writes so far: a run starts with a failed write after a
    // successful one (or the first write) and ends with the next success.
    uint64_t failureRuns() const;
    // Entries the sweep found changed so far: edits that did not name their
    // entry (an edit that names every entry it changes leaves it alone).
    uint64_t sweepFoundEntries() const { return sweepFoundEntries_; }

    // Least time from the start of one write to the start of the next: fast
    // typing writes a few times a second rather than once per key.
    static constexpr int kMinWriteGapMs = 200;
    // A sweep running longer than a third of this gets four times its budget,
    // one running longer eight times, so every edit is handed over within
    // about a second at any frame rate.
    static constexpr int kMaxSweepMs = 600;
    // Calls further apart than this (a minimised window) check the rest at once.
    static constexpr int kRareFrameMs = 100;
    // A failed write is tried again on its own after this long, so a state
    // never waits for the next edit to reach the disk.
    static constexpr int kRetryFailedMs = 1000;

private:
    // One entry as the writer gets it. The calling thread fills `packed` (at
    // start-up the text) and then only passes the slot around; from then on
    // the writer alone reads and writes it: it makes the text once and drops
    // the packed copy.
    struct Slot {
        std::string packed;
        std::string text;
        bool made = false;
    };
    using SlotPtr = std::shared_ptr<Slot>;
    // The slots of up to kChunk consecutive entries. A state handed over
    // shares the chunks; a chunk once handed over is never changed again
    // (the writer may be reading it): an edit copies it first. Handing over
    // costs a pointer per chunk, not one per entry; a chunk small enough
    // that a hundred scattered edits copy little.
    static constexpr size_t kChunk = 32;
    struct Chunk {
        std::vector<SlotPtr> slots;
        bool handed = false;  // calling thread only
    };
    struct Snapshot {
        std::shared_ptr<const std::string> configText;
        std::vector<std::shared_ptr<const Chunk>> chunks;
    };

    // The positions realign() took from the list just now.
    struct Taken {
        size_t from = 0;
        std::vector<bool> now;
        bool holds(size_t i) const { return i >= from && i - from < now.size() && now[i - from]; }
    };
    // Lines the kept entries up with `games` after entries came or went;
    // entries new to them are handed to the writer packed, or `withTexts`
    // with their texts made now.
    Taken realign(const std::vector<GameEntry>& games, bool withTexts = false);
    // True when the count changed or a named entry stands where the kept
    // entries have another id.
    bool listChanged(const std::vector<GameEntry>& games, const std::vector<const GameEntry*>& named) const;
    // Takes entry i again when its fingerprint changed; true when it did.
    bool recheck(const std::vector<GameEntry>& games, size_t i);
    // A slot for `entry`, its fingerprint in `fingerprint`.
    SlotPtr makeSlot(const GameEntry& entry, uint64_t& fingerprint, bool withText);
    // The chunk holding position i, and i's place in it.
    size_t chunkOf(size_t i) const;
    void startSweep();
    // Writer only: the texts of the slots that have none yet.
    static void makeTexts(const std::vector<std::shared_ptr<const Chunk>>& chunks, std::string& scratch);
    void handOver(const LauncherConfig& config);
    bool running() const;
    void writerLoop();

    // Calling thread only.
    std::vector<uint64_t> fingerprints_;          // by position in the games list
    std::vector<std::string> ids_;                // the ids the texts were made for, by position
    std::vector<std::shared_ptr<Chunk>> chunks_;  // the slots, in list order
    std::vector<size_t> chunkStarts_;             // the position of each chunk's first slot
    std::string scratch_;                         // an entry's packed members while they are read
    std::string textScratch_;                     // an entry's text while it is made
    LauncherConfig textConfig_;                   // the settings configText_ was made of
    std::shared_ptr<const std::string> configText_;
    bool sweeping_ = false;     // entries not looked at since a save
    bool sweepAgain_ = false;   // a save came during the sweep: one more after it
    bool sweepFound_ = false;   // the sweep found a changed entry
    uint64_t sweepFoundEntries_ = 0;
    size_t sweepPos_ = 0;
    std::chrono::steady_clock::time_point sweepStart_;
    std::chrono::steady_clock::time_point lastSweepCall_;  // the sweep's last call, or its start

    // Shared with the writer, under mutex_.
    mutable SlimMutex mutex_;
    SlimCondition wake_;
    SlimCondition written_;
    std::string root_;
    std::unique_ptr<Snapshot> pending_;
    uint64_t handedSeq_ = 0;   // states handed over
    uint64_t doneSeq_ = 0;     // states written or failed (a dropped state counts as done with the next)
    bool lastOk_ = true;
    bool urgent_ = false;      // a flush waits: no gap before the next write
    bool writerWaiting_ = false;  // the writer sleeps until it is woken
    bool stopping_ = false;
    bool failing_ = false;
    uint64_t failureRuns_ = 0;
    std::thread writer_;
};

}  // namespace ql

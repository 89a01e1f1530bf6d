// The library file "lumaro.json" in the portable root: the settings and the
// whole game list in one JSON document, rewritten in full on every save.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "library/records.h"

namespace ql {

// Reads "lumaro.json" (else a complete "lumaro.json.tmp" left by an interrupted
// save, else the older "quillon.json"; a leading UTF-8 byte-order mark is
// skipped) into `config` and `games`; calls
// ensureDefaultEmulators. True when a file was read and parsed into an Object.
// False otherwise, with `config` and `games` untouched; a "lumaro.json" that
// exists but cannot be used is first kept as "lumaro.json.unreadable-<stamp>".
bool loadLibrary(const std::string& root, LauncherConfig& config, std::vector<GameEntry>& games);
// As above; when a "lumaro.json" exists but cannot be used, `message` says so
// and names the kept copy (else it is left empty).
bool loadLibrary(const std::string& root, LauncherConfig& config, std::vector<GameEntry>& games,
                 std::string& message);

// What a read of the library file found.
enum class LibraryReadStatus {
    Loaded,         // a file was read and parsed into `config` and `games`
    Absent,         // no library file: the defaults stand, saves may write one
    KeptUnparsable, // "lumaro.json" was read but does not parse; a copy of it is kept, saves may replace it
    Unparsable,     // "lumaro.json" does not parse and no copy could be kept: it must not be replaced
    Unreadable,     // "lumaro.json" exists but could not be read (held by another program, an I/O error)
};
struct LibraryRead {
    LibraryReadStatus status = LibraryReadStatus::Absent;
    std::string message;  // for a file that exists but cannot be used; names the kept copy
    // True when saving may write "lumaro.json": nothing is there, or what is there has been read or kept.
    bool writable() const {
        return status != LibraryReadStatus::Unparsable && status != LibraryReadStatus::Unreadable;
    }
};
// loadLibrary's read, telling apart a file that cannot be read now from one
// that was read and cannot be parsed. `config` and `games` are untouched
// unless the status is Loaded.
LibraryRead readLibrary(const std::string& root, LauncherConfig& config, std::vector<GameEntry>& games);

// The side files "lumaro.json.tmp.N" (N from 1 to kSaveSideFiles) a save
// writes when "lumaro.json.tmp" is taken; a save cut short leaves them, and
// with all of them taken no save can be made, so start-up removes them.
constexpr int kSaveSideFiles = 9;
std::string saveSideFileName(int n);

// A small record beside the library saying the last save at exit failed, so
// the next start can show it. write is false when it cannot be written; read
// gives its text (empty when there is none). The caller removes it by name.
bool writeFailedSaveRecord(const std::string& root, const std::string& text);
std::string readFailedSaveRecord(const std::string& root);
std::string failedSaveRecordName();

// The steps of a write, for tests that watch the write road (the hook runs on
// the writing thread; an empty hook is none).
enum class LibraryWriteStep {
    Begun,    // the temporary file is created, nothing written yet
    Written,  // its data is written, not yet flushed
    Flushed,  // its data has reached the disk
    Moved,    // it has been moved over "lumaro.json"
};
void setLibraryWriteHook(std::function<void(LibraryWriteStep, const std::filesystem::path&)> hook);

// Writes the document to "lumaro.json.tmp", then moves it over "lumaro.json".
// True when "lumaro.json" now holds the new document. A failed save never
// removes the previous "lumaro.json". Shows no message.
bool saveLibrary(const std::string& root, const LauncherConfig& config, const std::vector<GameEntry>& games);

// The pieces of saveLibrary's document, for a writer that keeps each entry's
// text until the entry changes (library_saver.h).
// The "config" member's text.
std::string libraryConfigText(const LauncherConfig& config);
// One entry's text as it stands in the "games" list (no indent before it, no comma after).
void appendLibraryEntryText(std::string& out, const GameEntry& entry);
// A hash of the members an entry's text is made of (runtime members are not
// among them): any edit to a stored member changes it.
uint64_t libraryEntryFingerprint(const GameEntry& entry);
// An entry's stored members packed in one buffer, appended to `out`: a copy
// that costs one allocation, from which another thread makes the text and the
// fingerprint the entry itself gives.
void appendPackedLibraryEntry(std::string& out, const GameEntry& entry);
void appendPackedEntryText(std::string& out, std::string_view packed);
uint64_t packedEntryFingerprint(std::string_view packed);
// Writes the document of these pieces byte for byte as saveLibrary would, by
// the same road (temporary file, then move). `buffer` is reused between calls.
bool writeLibraryDocument(const std::string& root, const std::string& configText,
                          const std::vector<const std::string*>& entries, std::string& buffer);

}  // namespace ql

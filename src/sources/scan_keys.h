// What each scanner knows an entry by, and the one rule that turns the items
// of a scan into entries and ids.
//
// A key is what the entry's source identifies the game by: the games-folder
// name (or loose file name), the custom folder's path, the ROM's profile +
// folder + stem, the store's launch address or install folder. It is built
// from stored fields only, so a library file needs nothing new to carry it.
// Ids stay what they were: a slug of a name, and where that slug is held by
// another game, the slug + "_" + a hue number (counting on while taken).
#pragma once

#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "library/records.h"
#include "sources/scanner.h"

namespace ql {

// The entry's key within its source ("" when it has none). The text before
// the first '|' names the source; compare keys with sameScanKey.
std::string scanKeyOf(const GameEntry& entry);

// The form two keys are compared in, the way the file system compares names:
// letter case folded (every script, as Windows does), '\' and '/' one separator.
std::string foldScanKey(const std::string& key);
bool sameScanKey(const std::string& a, const std::string& b);

// The name the entry's id was made from (folder name, file stem, ROM
// profile + stem, store name), and its folded form: letter case folded,
// punctuation and blanks dropped, letters of every script kept. A missing
// entry re-attaches to a new key of its source only when these agree.
std::string scanNameOf(const GameEntry& entry);
std::string foldScanName(const std::string& name);

// Matches the items one scan found to the entries of the scanner's slice:
// first every item's key finds its own entry; then an entry no key found may
// re-attach to a new key whose folded name is its own; every other item gets
// a new entry whose id is its preferred id while that is free, else the id +
// "_" + a hue number (+ "_" + a counter while that is taken too). Neither
// step depends on the order in which the items were listed.
class ScanKeyMatcher {
public:
    using SliceTest = bool (*)(const GameEntry&);

    ScanKeyMatcher(std::vector<GameEntry>& games, SliceTest inSlice);

    // An entry of another source whose id is an item's preferred id is taken
    // over instead of getting a suffixed id (the storefront scan's rule).
    void adoptOtherSourcesIds() { adoptOtherSources_ = true; }

    struct ItemOptions {
        std::string hueText;   // feeds the suffix; the key when empty
        // Items of one scan with the same non-empty text are one game (a
        // store's own id or name reported twice, from two folders or lists).
        std::string sameGameText;
        int rank = 0;          // a lower rank takes a free id first (then the key decides)
    };

    // One item found, in listing order. `probe` holds the fields its entry
    // gets from the source (what scanKeyOf and scanNameOf read, and the title
    // of a new entry). Returns the item's number.
    size_t addItem(const GameEntry& probe, const std::string& preferredId, const ItemOptions& options);
    size_t addItem(const GameEntry& probe, const std::string& preferredId) { return addItem(probe, preferredId, {}); }

    // Decides every item's entry; call once, after the last addItem.
    void resolve(const IdToIndex& idToIndex);

    // What a scan does with its items, in listing order, once decided
    // (resolve is called here): `refresh(i, entry)` for an item whose entry
    // is known (a borrowed title repaired first), `make(i, id)` builds the
    // new entry of any other, appended the way every scanner appends. A stop
    // asked for ends it before the next item.
    using RefreshEntry = std::function<void(size_t item, GameEntry& entry)>;
    using MakeEntry = std::function<GameEntry(size_t item, const std::string& id)>;
    void apply(ScanResult& result, const RefreshEntry& refresh, const MakeEntry& make, std::stop_token stop = {});

    // Position of the entry item i refreshes, or -1 when it makes a new one.
    long long entryOf(size_t item) const;
    // The id of the new entry of item i (when entryOf is -1).
    const std::string& newIdOf(size_t item) const;
    // Tells that item i's new entry now stands at `position`; later items
    // of the same game refresh it.
    void noteCreated(size_t item, size_t position);

    // A library whose entry once took another game's place: the entry that
    // item i refreshes carries the title of another item of this scan rather
    // than its own; it takes its own title and asks for a new metadata
    // lookup. Returns true when it changed the entry.
    bool repairBorrowedTitle(size_t item, GameEntry& entry) const;

private:
    struct Group {
        std::vector<std::string> keys;  // folded
        std::string foldedName;
        std::string preferredId;
        std::string hueText;
        std::string title;
        int rank = 0;
        long long entry = -1;
        std::string newId;
    };
    std::vector<GameEntry>& games_;
    SliceTest inSlice_;
    bool adoptOtherSources_ = false;
    std::vector<Group> groups_;
    std::vector<size_t> itemGroup_;
    std::unordered_map<std::string, size_t> groupByKey_;
    std::unordered_map<std::string, size_t> groupBySameGame_;
    std::unordered_map<std::string, size_t> titleCount_;
};

}  // namespace ql

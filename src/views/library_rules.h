// Rules the library screens apply that need no window: which entries a filter
// shows, search, sort order, sidebar counts, genre pills, the spotlight's
// choice, badge texts, cuts and the layout arithmetic of the frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "library/records.h"

namespace ql {

// --- entry kinds ---
bool isAppEntry(const GameEntry& e);            // AppImage or Flatpak
bool isOtherLauncherEntry(const GameEntry& e);  // another launcher's store id
bool isRomEntry(const GameEntry& e);
// Lives outside the portable folder (Steam, host-linked, Flatpak, store, ROM).
bool isOutsideEntry(const GameEntry& e);

// Position of `e` inside `games` (by address), or -1 when it is not an element.
int entryIndexIn(const std::vector<GameEntry>& games, const GameEntry& e);

// --- text ---
// ASCII letters lowered byte by byte; every other byte unchanged.
std::string lowerAscii(std::string_view s);
// Whether `haystack` holds `needleLower` (already lower-cased), ignoring ASCII case.
bool containsIgnoreCase(std::string_view haystack, std::string_view needleLower);
// Byte order of the ASCII-lower-cased texts (a proper prefix first).
bool lessIgnoreCase(std::string_view a, std::string_view b);
// `text` when at most `limitBytes` long, else its first `keepBytes` (never
// splitting a character) + "...".
std::string cutWithEllipsis(const std::string& text, size_t keepBytes, size_t limitBytes);
// `text` when `measure(text)` is at most `maxWidth`, else its longest start
// (never splitting a character, trailing blanks dropped) + "..." that fits;
// just "..." when nothing does.
std::string fitWithEllipsis(const std::string& text, float maxWidth,
                            const std::function<float(std::string_view)>& measure);
// Last component of a path ("/" or "\\" separated; trailing ones ignored);
// the whole path when that is empty.
std::string lastPathComponentOrWhole(const std::string& path);
// Two-letter initials of a title ("G" for an empty title).
std::string titleInitials(const std::string& title);
std::string upperAscii(std::string_view s);

// --- library filter, search and sort ---
struct LibraryFilterState {
    int32_t filter = 0;  // LibraryFilter value
    std::string activeCollection;
    std::string genreFilter;
    std::string searchText;
    bool showAppImages = true;
    bool showHiddenTemporarily = false;
};
// Visibility of one entry (filter, genre, search).
bool isEntryVisible(const GameEntry& e, const LibraryFilterState& state);
// Visible indices in library order.
std::vector<int> visibleEntryIndices(const std::vector<GameEntry>& games, const LibraryFilterState& state);
// The same into `out` (its storage reused), with sortInputFingerprint of the
// result computed in the same pass over the library.
void visibleEntryIndices(const std::vector<GameEntry>& games, const LibraryFilterState& state, int32_t sortMode,
                         std::vector<int>& out, uint64_t& fingerprint);
// Strict weak order of the sort modes (0 name, 1 recently played, 2 most
// played, 3 date added; other values sort by name).
bool sortsBefore(const GameEntry& a, const GameEntry& b, int32_t sortMode);
void sortEntryIndices(std::vector<int>& indices, const std::vector<GameEntry>& games, int32_t sortMode);
// A fingerprint of what the sorted order depends on: the indices and each
// entry's title and sort key. Equal fingerprints let a cached order stand.
uint64_t sortInputFingerprint(const std::vector<int>& indices, const std::vector<GameEntry>& games,
                              int32_t sortMode);

// --- sidebar ---
struct SidebarCounts {
    int all = 0, installed = 0, steam = 0, otherLaunchers = 0, consoleRoms = 0, appsEmulators = 0,
        favorites = 0, recentlyPlayed = 0, hidden = 0;
};
SidebarCounts computeSidebarCounts(const std::vector<GameEntry>& games, bool showAppImages);

struct SidebarLibraryRow {
    const char* label;
    int32_t filter;
    int count;
};
// The LIBRARY rows shown, in order (Other Launchers and Console ROMs only
// when they have entries or their scanner is on).
std::vector<SidebarLibraryRow> sidebarLibraryRows(const SidebarCounts& c, bool scanOtherStorefronts, bool scanRoms);
// Controller rows of the sidebar: Add button, library rows, collections,
// four tool rows, two maintenance buttons.
int sidebarRowTotal(int libraryRows, int collections);
// Entries in a collection (neither hidden nor missing).
int collectionMemberCount(const std::vector<GameEntry>& games, const std::string& name);
// Up to `limit` played entries (neither hidden nor missing), latest first.
std::vector<int> recentEntryIndices(const std::vector<GameEntry>& games, size_t limit);
// "MM:SS" of a running game (minutes may exceed 59; negative gives 00:00).
std::string elapsedClock(int64_t seconds);

// --- genre pills ---
// Text before the first comma, trimmed.
std::string primaryGenre(const std::string& genre);
// (genre, count) of the most frequent primary genres (1..22 bytes, entries
// neither hidden nor missing), larger counts first, ties by genre; at most
// `limit`. Empty when fewer than two genres exist.
std::vector<std::pair<std::string, int>> genrePills(const std::vector<GameEntry>& games, size_t limit);
uint64_t genreInputFingerprint(const std::vector<GameEntry>& games);

// --- spotlight ---
// Index of the entry the spotlight shows, or -1.
int spotlightEntryIndex(const std::vector<GameEntry>& games, int32_t filter, const std::string& selectedId);
bool spotlightAllowed(int32_t filter, bool showHeroSpotlight, bool searchEmpty, bool genreEmpty);

// --- badges and labels ---
enum class CardBadge { None, Running, Missing, SteamUpdating, SteamUpdate, Steam, AppImage, Flatpak, Rom, Launcher };
CardBadge cardStatusBadge(const GameEntry& e, bool isRunning);
std::string cardStatusBadgeText(const GameEntry& e, CardBadge badge);
// Whole percent of a download (at most 100; 0 when the total is 0).
int downloadPercent(uint64_t done, uint64_t total);
struct Rgba8 {
    int r, g, b, a;
};
struct BadgeColors {
    Rgba8 fill, border, text;
};
BadgeColors launcherBadgeColors(const std::string& store);
BadgeColors protonTierColors(const std::string& tier);  // border unused
std::string cardHintText(const GameEntry& e);         // placeholder cover hint
std::string cardPlayStripLabel(const GameEntry& e, bool isRunning);
std::string cardSecondLine(const GameEntry& e, const std::string& playtimeText);
std::string listActionLabel(const GameEntry& e);
std::string listSourceLabel(const GameEntry& e);  // empty when the genre is shown
std::string heroPlayLabel(const GameEntry& e);
std::string heroSubtitle(const GameEntry& e, const std::string& playtimeText);
std::string heroStatusText(const GameEntry& e);
bool hasSteamUpdateState(const GameEntry& e);

// --- colours of the placeholder art ---
struct Rgbf {
    float r, g, b;
};
Rgbf hsvToRgb(float hueDegrees, float s, float v);
// Four corners (top-left, top-right, bottom-right, bottom-left) of an entry's
// placeholder gradient; `card` picks the card's darker table.
void placeholderCorners(int32_t hue, bool card, Rgbf out[4]);

// --- art cropping ---
// Same definition as in detail_rules.h (both headers may meet in one program).
struct UvRect {
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};
// Cover fill of a box (cut left/right or top/bottom, never letterboxed).
UvRect coverCropUv(float boxW, float boxH, float texW, float texH);
// The spotlight banner's crop (upper part of tall art kept).
UvRect heroCropUv(float boxW, float boxH, float texW, float texH);

// --- layout of the frame ---
constexpr float kTopBarHeight = 48.0f;
constexpr float kFooterHeight = 68.0f;
constexpr float kControllerBarHeight = 34.0f;
float frameBodyHeight(float workHeight, bool controllerBar);
float sidebarWidthFor(float workWidth);
float mainAreaPaddingX(bool sidebarShown);

struct TopBarLayout {
    float search, view, metadata, messages, cluster, start;
};
// The View and Metadata buttons are at least as wide as their labels need
// (`viewLabel`, `metadataLabel`: label width plus padding) when that is more
// than their drawn widths. The cluster starts 8 px after `leftEnd`, the x
// where the left group (Explorer toggle, pad map, import progress) ends.
TopBarLayout topBarLayout(float width, bool metadataBusy, float viewLabel = 0.0f, float metadataLabel = 0.0f,
                          float leftEnd = 122.0f);
// x of the update button (right group), or a negative value when it does not fit.
float updateButtonX(float width, float buttonWidth, const TopBarLayout& layout);
int unreadBadgeNumber(int unread);
// The one percentage an import's progress shows, in the top bar and the dialog.
int importPercent(uint64_t done, uint64_t total);

float footerSlotWidth(float available);
bool footerShowsSitePill(float slotWidth);

// Which of the list's columns show in `available` width. `width[i]` is the
// room column i needs (Game and Genre: their least; the others: their fixed
// width), `stretch[i]` the weight of a stretching column (0 when fixed),
// `pad` the padding each shown column adds. Columns drop out in `dropOrder`
// until every stretching column keeps its least width; column 0 never drops.
std::vector<bool> listColumnsShown(float available, const std::vector<float>& width,
                                   const std::vector<float>& stretch, float pad, const std::vector<int>& dropOrder);

// Width of the Info panel for a stage width, 0 when hidden.
float inspectorPanelWidth(float available, bool hasSelection, bool showInspector);
// The library pane's width (the `available` above) in a window `workWidth` wide.
float libraryPaneWidth(float workWidth, bool sidebarShown);
struct CardSize {
    float w, h;
};
CardSize cardSizeFor(float cardScale);
int gridColumnCount(float available, float cardWidth);
// The grid's columns for `base` cards: the width a row leaves over goes to
// the cards (up to a quarter larger) and then to the gaps (14 px at least),
// so a row spans the pane.
struct GridLayout {
    int columns = 1;
    CardSize card{0, 0};
    float gap = 14;
};
GridLayout gridLayoutFor(float available, CardSize base);

// --- controller prompts ---
enum class PromptContext { Sidebar, AddGameModal, InstalledBar, MoreMenu, DetailTabs, DetailContent, DetailHeader,
                           OtherView, Library };
struct PromptContextInputs {
    bool sidebarPadFocus = false;
    bool addGameModalOpen = false;
    bool libraryView = true;
    bool detailPageOpen = false;
    bool installedBarFocus = false;
    bool moreMenuOpen = false;
    int32_t detailFocusZone = 0;
};
PromptContext promptContextFor(const PromptContextInputs& in);
struct ButtonLabels {
    std::string a, b, x, y, lb, rb, view, ls, rs;
};
// (button, action) pairs of a context.
std::vector<std::pair<std::string, std::string>> controllerPrompts(PromptContext context, const ButtonLabels& labels);

// --- links ---
bool isWebLink(const std::string& url);  // "http://" or "https://"

}  // namespace ql

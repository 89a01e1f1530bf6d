// The one application object: settings, library, caches and all view state.
// Its methods are spread over src/app (start-up, tick, actions, launch,
// controller) and src/views (one file per screen); every method runs on the
// main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "imgui.h"

#include "app/background_work.h"
#include "app/gamepad.h"
#include "app/input_mapper.h"
#include "app/textures.h"
#include "app/theme.h"
#include "library/library_file.h"
#include "library/library_saver.h"
#include "library/records.h"
#include "metadata/metadata.h"
#include "platform/gpu.h"
#include "platform/launch.h"
#include "platform/proton.h"
#include "sources/appimages.h"
#include "sources/entry_changes.h"
#include "sources/games_scan.h"
#include "sources/import.h"
#include "tools/saves.h"
#include "tools/upscalers.h"

struct SDL_Window;
union SDL_Event;

namespace ql {

// View-state enumerations; values are stored in int32 members.
enum class MainView : int32_t { Library = 0, RomsHub = 1, SavesHub = 2, ProtonHub = 3, Settings = 4 };
enum class LibraryFilter : int32_t {
    All = 0, Installed = 1, Steam = 2, OtherLaunchers = 3, ConsoleRoms = 4,
    AppsEmulators = 5, Favorites = 6, RecentlyPlayed = 7, Hidden = 8, Collection = 9
};
enum class InspectorTab : int32_t { Overview = 0, Controller = 1, Upscaling = 2, Saves = 3, Proton = 4 };
enum class DetailTab : int32_t { Overview = 0, Controller = 1, Upscaling = 2, Saves = 3, Proton = 4, Manage = 5 };
enum class DetailFocusZone : int32_t { Header = 0, Tabs = 1, Content = 2 };
enum class DetailHeaderAction : int32_t { Back = 0, Hide = 1, Upscaler = 2, Play = 3, Favorite = 4, More = 5 };
enum class AddGameTab : int32_t { Installer = 0, ImportFolder = 1, AppImage = 2, DropInGuide = 3 };

// One notification of the message log.
struct ToastMsg {
    std::string text;
    std::string timeLabel;
    ImVec4 color{1, 1, 1, 1};
    double expiresAt = 0.0;
    double postedAt = 0.0;  // the app's clock when it was pushed
};

// Notification colours shared by the shell and the views.
namespace toast {
constexpr ImVec4 kAmber{0.96f, 0.62f, 0.04f, 1.0f};
constexpr ImVec4 kRed{0.94f, 0.27f, 0.27f, 1.0f};
constexpr ImVec4 kGreen{0.06f, 0.78f, 0.55f, 1.0f};
constexpr ImVec4 kCyan{0.0f, 0.83f, 1.0f, 1.0f};
constexpr ImVec4 kViolet{0.68f, 0.44f, 1.0f, 1.0f};
constexpr ImVec4 kClosedGreen{0.22f, 0.8f, 0.48f, 1.0f};
constexpr ImVec4 kOrange{0.95f, 0.45f, 0.2f, 1.0f};
constexpr ImVec4 kAmberOrange{0.95f, 0.58f, 0.14f, 1.0f};
constexpr ImVec4 kGreyBlue{0.75f, 0.8f, 0.88f, 1.0f};
constexpr ImVec4 kSteamBlue{0.24f, 0.68f, 1.0f, 1.0f};
constexpr ImVec4 kSteamLaunchBlue{0.28f, 0.68f, 1.0f, 1.0f};
}  // namespace toast

// The edit buffers of the selected entry and the settings fields; they grow
// with the text (ImGui's std::string text fields).
struct EditBuffers {
    std::string title;
    std::string genre;
    std::string launchArgs;
    std::string envVars;
    std::string notes;
    std::string savePathOverride;
    std::string customProtonDir;
    std::string saveSyncDir;
    std::string searchTitle;
    std::string steamGridDbApiKey;
};

class QuillonApp {
public:
    enum class PadBrowserTarget : int32_t {
        None = 0, CustomGamesFolder = 1, InstallerExe = 2, ImportFolder = 3, ImportArchive = 4,
        AppImage = 5, UpscalerPack = 6, CoverArt = 7, SaveFolder = 8, SaveImportFile = 9,
        SaveImportFolder = 10, SaveImportPack = 11, SaveSyncFolder = 12
    };
    struct PadBrowserEntry {
        std::string name;
        std::string path;
        bool isDir = false;
        bool isParent = false;
    };

    QuillonApp();
    ~QuillonApp();
    QuillonApp(const QuillonApp&) = delete;
    QuillonApp& operator=(const QuillonApp&) = delete;

    // --- start-up, save, shutdown (app_init.cpp) ---
    void init(SDL_Window* window, bool smokeTest);
    // init with an explicit portable root (tests and the benchmark use a
    // fixture folder; the program passes getPortableRoot()).
    void initAt(SDL_Window* window, bool smokeTest, const std::string& root);
    // Hand the library to its writer thread (cheap: the file is written off
    // this thread within a moment); every edit calls one, naming what it
    // changed, so the state handed over holds the whole edit. The settings
    // are always taken; the entries named are looked at at once, the others
    // only by the saver's sweep over the next frames.
    void persist(const GameEntry& changed);
    // Several entries changed by one edit (a collection removed from all of
    // them, a batch of downloads).
    void persistEntries(const std::vector<const GameEntry*>& changed);
    // Only the settings changed.
    void persistSettings();
    // Entries were added, removed or reordered (a scan, an import): every
    // entry is looked at now.
    void persistAll();
    // Reads lumaro.json again and loads it (the read-only notice's Retry):
    // what was changed since start-up gives way to what the file holds.
    void retryLibraryRead();
    // Waits until everything persisted is on disk; true when the last write
    // worked. Shutdown does it; tests do it before reading the file.
    bool waitForSaves();
    void shutdown();
    // After shutdown: a worker (import or metadata) is still running on its
    // own; the program then ends without running static destructors.
    bool hasDetachedWorkers() const;

    // --- frame tick, notifications, events (app_tick.cpp) ---
    void pushToast(const std::string& text, const ImVec4& color, double seconds);
    void tick(double now);
    void handleSDLEvent(const SDL_Event& event);
    void handleDroppedFile(const std::string& path);
    // The tick's step for finished metadata lookups (in completion order);
    // the library is saved once for the batch.
    void applyMetadataResults(const std::vector<MetadataResult>& results);
    bool isWindowFocused() const;

    // --- library actions (app_actions.cpp) ---
    // Every rescan runs on tickWork and comes back as a list of changes that
    // the tick merges (one scan at a time; a request meanwhile runs next).
    void doRescan(bool userInitiated);
    // doRescan with the scanners' caches refreshed: a rescan the user asks
    // for, and the one after an import or installer, never trusts a cache.
    // `then` runs on the UI thread once the result is merged.
    void doRescanWith(bool userInitiated, ScanCaches caches, std::function<void()> then = {});
    // True from a scan's request until its result is merged.
    bool scanRunning() const { return scanInFlight || pendingScan.has_value(); }
    // Jobs of every worker posted and not yet applied.
    size_t backgroundWorkInFlight() const;
    // Waits for every worker until all is applied, also what one worker's
    // result posts on another (tests, benchmarks).
    void finishBackgroundWork();
    // The status pill's text: the newest message, or while a scan runs the
    // scan's state unless a message came after the scan began and still shows.
    std::string statusPillText() const;
    bool statusPillShowsScan() const;
    void addCustomGamesFolderFromPath(const std::string& path);
    void addCustomGamesFolderDialog();
    void removeCustomGamesFolder(const std::string& folder);
    void queueMetadataForGame(const GameEntry& entry, bool force, const std::string& searchOverride);
    void queueMetadataRefreshAll(bool force);
    // Every selection change goes through here (an empty id clears it); a
    // text field of the entry being left is ended first.
    void selectGame(const std::string& id);
    // Ends the edit of the entry field being typed in, if any: what was typed
    // stays on that entry.
    void endEntryEdit();
    GameEntry* findGameById(const std::string& id);
    // The entry the games-folder scan keeps for games folder / folderName, or null.
    GameEntry* findGamesFolderEntry(const std::string& folderName);
    bool gameInCollection(const GameEntry& entry, const std::string& name) const;
    void toggleGameCollection(GameEntry& entry, const std::string& name);
    void createCollection(const std::string& name);
    void deleteCollection(const std::string& name);
    void refreshProtons(bool showToast);
    void refreshUpscalerCache(bool force);
    void refreshSaveCache();
    void syncEditBuffers(const GameEntry& entry);
    std::string getUpscalerShortLabel(const GameEntry& entry) const;
    std::string getProtonDisplayName(const std::string& id) const;

    // --- launch and import (app_launch.cpp) ---
    void launchSelectedGame(GameEntry& entry);
    // onFileCopied goes into the job before its worker starts (see
    // ImportJobState).
    void startAsyncImport(bool isArchive, const std::string& sourcePath, const std::string& destName,
                          std::function<void(int32_t)> onFileCopied = {});
    // True while an import or a tracked installer writes into the games
    // folder: the folder watch does not rescan then, since it would make an
    // entry from a half-written folder.
    bool gamesFolderBeingWritten() const;

    // --- theme and fonts (theme.cpp) ---
    ThemePalette currentTheme() const;
    void applyTheme();
    void loadFonts(ImGuiIO& io);
    // The six fonts from two font files, with the fallback files merged in
    // for the characters they lack; a UI font file that fails gives the
    // built-in font for all six.
    void loadFontFiles(ImGuiIO& io, const std::string& regularFile, const std::string& boldFile,
                       const std::vector<std::string>& fallbackFiles = {});

    // --- controller navigation and file browser (pad_navigation.cpp, pad_browser.cpp) ---
    bool isUsingControllerRecently() const;
    bool canAcceptGamepadInput(double now) const;
    void processGamepadNavigation();
    void openPadBrowser(PadBrowserTarget target, const std::string& title, bool folderMode,
                        const std::string& filter, const std::string& startDir, bool returnToModal);
    void refreshPadBrowserEntries();
    void completePadBrowserSelection(const std::string& path);
    void renderPadBrowserModal();

    // --- views (src/views) ---
    void render(double now);
    // The notice of a library not read whole, with its Retry button (view_frame.cpp).
    std::string libraryReadOnlyNoticeText() const;
    void renderLibraryReadOnlyNotice();
    void renderTopBar();
    void renderControllerBar();
    void renderAdFooterBar();
    void renderSidebar();
    void renderQuickFilterPills();
    void renderHeroSpotlight(double now);
    void renderLibraryView(double now);
    void renderGameCard(GameEntry& entry, float width, float height, double now);
    void drawGameArtThumb(const GameEntry& entry, float width, float height, float rounding);
    bool drawPillToggle(const char* id, bool* flag, const char* tooltip);
    void renderGameDetailPage(GameEntry& entry, double now);
    void renderGameInspector(GameEntry& entry, double now);
    void renderInspectorOverview(GameEntry& entry);
    void renderInspectorController(GameEntry& entry);
    void renderInspectorUpscaling(GameEntry& entry);
    void renderInspectorSaves(GameEntry& entry);
    void renderInspectorProton(GameEntry& entry);
    // A runtime picker writing `value`: the runtime of `entry` (which may
    // then follow the global default), or the global default when null.
    bool renderProtonDropdown(const char* id, std::string& value, const GameEntry* entry);
    void renderRomsHubView();
    void renderSavesHubView();
    void renderProtonHubView();
    void renderSettingsView();
    void renderAddGameModal();

    // ===== members (start values as the constructor sets them) =====

    // Window, store and shared services.
    SDL_Window* window = nullptr;
    std::string rootDir;
    LauncherConfig config;
    std::vector<GameEntry> games;
    std::vector<ProtonEntry> protons;
    GpuCapabilities gpu;
    TextureManager textures;
    TextureHandle logoTexture;
    ImFont* fontBody = nullptr;
    ImFont* fontSmall = nullptr;
    ImFont* fontBold = nullptr;
    ImFont* fontHeading = nullptr;
    ImFont* fontTitle = nullptr;
    ImFont* fontDisplay = nullptr;

    // View state.
    int32_t currentView = int32_t(MainView::Library);
    int32_t libraryFilter = int32_t(LibraryFilter::All);
    std::string activeCollection;
    std::string genreFilter;
    std::string selectedGameId;
    bool detailPageOpen = false;
    int32_t detailTab = int32_t(DetailTab::Overview);
    int32_t inspectorTab = int32_t(InspectorTab::Overview);
    std::string searchBuffer;
    bool focusSearchRequest = false;
    bool showHiddenTemporarily = false;
    std::string newCollectionBuffer;

    // Deferred requests and watches.
    bool pendingAddFolderDialog = false;
    std::string pendingRemoveFolder;
    uint64_t gamesDirSignature = 0;
    double lastWatchCheck = 0.0;
    double lastSteamPoll = 0.0;
    // Scans, the Steam poll and the other jobs run on tickWork, one at a time.
    BackgroundWork tickWork;
    // The watch's listings run apart, so that a check never waits for a long
    // scan; one check at a time.
    BackgroundWork watchWork;
    // Runs on tickWork as a scan's scanners are done, before its result goes
    // back (a test holds a scan there).
    std::function<void()> scanScannedHook;
    bool watchCheckInFlight = false;
    bool startupScanInFlight = false;
    bool scanInFlight = false;
    double scanStartedAt = 0.0;
    // The filter and selection the start-up chose: the start-up scan may
    // choose again only while both still stand (the user chose nothing).
    int32_t startupChosenFilter = -1;
    std::string startupChosenId;
    uint64_t watchGeneration = 0;  // a new baseline makes older check results stale
    // The tracked installer's folder, behind the write gate while it runs.
    std::string installerGateFolder;
    bool steamPollInFlight = false;
    size_t lastSteamPollRows = 0;
    // What each queued lookup's fields held when it was queued, by request
    // tag: a result applies only where the entry still holds that.
    struct MetadataStart {
        std::string gameId;
        std::vector<FieldValue> values;  // kLookedUpFields order
    };
    std::unordered_map<uint64_t, MetadataStart> metadataStarts;
    uint64_t nextMetadataTag = 0;

    // Launching.
    RunningProcess runningProcess;

    // Save cache.
    std::string saveCacheGameId;
    ResolvedSaveDir saveCacheDir;
    std::vector<SaveFileInfo> saveCacheFiles;
    std::vector<SaveBackupInfo> saveCacheBackups;
    int32_t saveCacheSyncedCount = 0;

    // Upscaler cache.
    std::string upscalerCacheGameId;
    std::string upscalerInstallDir;
    std::vector<UpscalerDllInfo> upscalerDlls;
    std::vector<CustomUpscalerPack> customUpscalerPacks;
    bool upscalerHasBackupOrCustom = false;

    // Add / Install Game modal.
    bool addGameModalRequested = false;
    bool addGameModalOpen = false;
    int32_t addGameTab = int32_t(AddGameTab::Installer);
    std::string installerPathBuffer;
    std::string installerFolderBuffer;
    std::string installerProtonId;
    std::string importSourceBuffer;
    std::string importFolderBuffer;
    bool importIsArchive = false;
    std::string appImagePathBuffer;
    std::string appImageTitleBuffer;
    bool appImageCopyToApps = true;
    std::vector<DiscoveredAppImage> discoveredAppImages;
    bool discoveredAppImagesLoaded = false;

    // Edit buffers.
    std::string editGameId;
    EditBuffers editBuffers;
    // The ImGui id of the entry text field typed in last, or 0.
    ImGuiID entryEditFieldId = 0;
    const std::string* entryEditBuffer = nullptr;  // that field's edit buffer
    bool showSteamGridDbKey = false;

    // Update check.
    UpdateCheckResult updateResult;
    bool updateCheckUserInitiated = false;

    // Notifications.
    std::deque<ToastMsg> messageLog;
    int32_t unreadMessages = 0;
    double nowSeconds = 0.0;

    // Background work.
    LibrarySaver librarySaver;
    uint64_t saveFailureRunsShown = 0;
    // lumaro.json exists but has not been read whole (held by another
    // program, or unparsable with no copy kept): nothing writes it until it
    // has been; the window says so and offers Retry.
    bool libraryReadOnly = false;
    bool libraryReadInFlight = false;  // a read (with its short retries) runs on tickWork
    std::string libraryReadOnlyMessage;
    MetadataManager metadata;
    std::shared_ptr<ImportJobState> importJob;

    // Controller.
    GamepadManager gamepad;
    InputMapper inputMapper;
    PadFrame padFrame{};
    bool padInputAccepted = false;
    bool windowFocusedLastFrame = true;
    double padCooldownUntil = 0.0;

    // Library pane and controller navigation.
    int32_t gridColumns = 1;
    std::vector<int> visibleGameIndices;
    // Rows a long per-game list shows this frame (kept so no frame allocates).
    std::vector<int> listRowScratch;
    bool scrollToSelection = false;
    bool inspectorTabRequest = false;
    bool addGameModalCloseRequest = false;
    bool sidebarPadFocus = false;
    int32_t sidebarCursor = 0;
    bool sidebarScrollRequest = false;
    bool sidebarActivateRequest = false;
    int32_t sidebarRowCount = 0;
    int32_t sidebarActiveRow = 0;
    bool installedBarFocus = false;
    int32_t installedBarIndex = 1;
    int32_t detailFocusZone = int32_t(DetailFocusZone::Header);
    int32_t detailHeaderAction = int32_t(DetailHeaderAction::Play);
    bool moreMenuOpenRequest = false;
    bool moreMenuOpen = false;
    bool detailContentFocusRequest = false;
    bool anyPopupOpen = false;

    // Controller file browser.
    bool padBrowserOpen = false;
    bool padBrowserOpenRequest = false;
    bool padBrowserCloseRequest = false;
    PadBrowserTarget padBrowserTarget = PadBrowserTarget::None;
    bool padBrowserFolderMode = true;
    bool padBrowserShowHidden = false;
    std::string padBrowserTitle;
    std::string padBrowserFilter;
    std::string padBrowserDir;
    std::vector<std::pair<std::string, std::string>> padBrowserRoots;
    int32_t padBrowserRootIndex = 0;
    std::vector<PadBrowserEntry> padBrowserEntries;
    // The folder is listed on padBrowserWork; until its rows arrive the list
    // is empty and says so. A newer listing makes an older one's rows stale.
    BackgroundWork padBrowserWork;
    bool padBrowserListing = false;
    uint64_t padBrowserListingId = 0;
    int32_t padBrowserCursor = 0;
    bool padBrowserScrollToCursor = false;
    bool padBrowserReturnToModal = false;

    // Set by init: the smoke test skips network and Steam work.
    bool smokeTest = false;

    // --- controller navigation: state the dialogs publish for it (pad_navigation.cpp) ---
    // The tab the Add / Install Game dialog shows, written by the dialog in
    // every frame it is drawn (addGameTab is a one-shot request left at -1).
    int32_t addGameTabShown = int32_t(AddGameTab::Installer);

    // --- views: state the screens keep between frames (src/views) ---
    // Library pane (view_library.cpp, view_card.cpp): the sorted order and the
    // genre pills are kept until their inputs change; helper screens.
    std::vector<int> librarySortCache;
    uint64_t librarySortCacheKey = 0;
    std::vector<std::pair<std::string, int>> genrePillCache;
    uint64_t genrePillCacheKey = 0;
    bool genrePillCacheValid = false;
    void renderInstalledFoldersBar();
    void renderEmptyLibraryState();
    void renderLibraryGrid(double now);
    void renderLibraryList(double now);
    void renderGameCardMenu(GameEntry& entry);
    // A poster click opens its detail page only once the double-click time
    // has passed without a second press (which launches instead).
    std::string cardPagePendingId;
    void openPendingCardPage();
    // The views' cover-art picker: the controller file browser after recent
    // pad use, else the host dialog, whose pick becomes the entry's cover.
    void pickCoverArt(GameEntry& entry, const std::string& successText, const ImVec4& successColour);
    // ensurePortableLayout, then the games folder in the file manager.
    void openGamesFolder();
    // Sidebar (view_sidebar.cpp): the row routine.
    bool sidebarRow(const char* id, const std::string& label, bool selected, int count, int& rowNumber,
                    bool& activatedByPad);

private:
    // The seven scanners in their fixed order; the totals over their results.
    struct ScanTotals {
        int added = 0;
        int updated = 0;
        std::string firstAddedTitle;
    };
    // Stops between scanners (and inside the games folder's) once `stop` is
    // requested; the list is then half-scanned and must be dropped.
    static ScanTotals runScannersOn(const std::string& root, LauncherConfig& config, std::vector<GameEntry>& games,
                                    ScanCaches caches, const std::stop_token& stop = {});
    enum class ScanKind { Startup, Rescan };
    struct ScanRequest {
        ScanKind kind = ScanKind::Rescan;
        bool userInitiated = false;
        ScanCaches caches = ScanCaches::Reuse;
        std::vector<std::function<void()>> then;
    };
    std::optional<ScanRequest> pendingScan;
    // The scan whose copy of the library is being made, and that copy.
    std::optional<ScanRequest> copyingScan;
    std::vector<GameEntry> scanCopy;
    double scanCopyMsThisTick = 0;  // what the copy took of this frame (from the tick on)
    std::chrono::steady_clock::time_point tickStartedAt;
    void requestScan(ScanRequest request);
    void postScan(ScanRequest request);
    // A frame's slice of the copy; posts the scan once the copy is whole.
    void continueScanCopy();
    void finishScan(const ScanRequest& request, const MergeOutcome& merged, int updatedByScanners,
                    std::optional<uint64_t> signatureBefore = std::nullopt);
    void postStartupScan();
    void finishStartupScan(const ScanTotals& totals);
    // Reads lumaro.json again on tickWork, trying for a short while when it
    // cannot be read now; the result is adopted by finishLibraryRead.
    void postLibraryRead();
    void finishLibraryRead(const LibraryRead& read, LauncherConfig&& readConfig, std::vector<GameEntry>&& readGames);
    // The library may be written from now on: the writer starts from the
    // state in memory.
    void startLibraryWriter();
    // What follows a library in memory at start-up: the scan, the first lookups.
    void startLibraryWork();
    void queueStartupMetadata();
    void chooseStartupSelection();
    void handleTrackedProcessExit();
    void reportQuickAppExit();
    void collectFinishedImport();
    // The rescan after an import or installer wrote into games folder /
    // folderName: the entry of that folder gets its executable and cover
    // chosen again over the complete folder (an executable picked by hand
    // stays).
    void rescanWrittenGameFolder(const std::string& folderName, std::function<void()> then = {});
    void collectMetadataResults();
    void collectUpdateResult();
    void collectKeyTestResult();  // the settings view's key test, run on the metadata worker
    void postWatchCheck();
    // The watch's baseline; while the games folder is being written none is
    // taken (the end of the write takes one, on every road).
    // `seenBefore`: the signature before a scan looked; a baseline that
    // differs from it asks for a rescan (the scan may have missed the change).
    void postWatchBaseline(std::optional<uint64_t> seenBefore = std::nullopt);
    // Puts the tracked installer's folder behind the write gate while it
    // runs, and takes it out when it has ended.
    void syncInstallerWriteGate();
    // Start-up, on the worker: folders and extraction folders left by a run
    // that ended mid-import.
    void postInterruptedImportCleanUp();
    void postSteamPoll();
    // Once a frame: the saver's check of the entries, and a failed write shown.
    void tickLibrarySaves();
    // A final save that failed: stderr, and a record the next start shows.
    void reportFailedFinalSave();
};

// Texts of a notification's time label: formatTimestamp without its first word.
std::string toastTimeLabel(const std::string& formatted);
// The last meaningful line of a launch log, cut to 92 bytes + "..." past 95.
bool lastLaunchLogLine(const std::string& logText, std::string& line);

}  // namespace ql

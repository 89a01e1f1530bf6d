// Online metadata and artwork: one lookup job (`fetchGameMetadataSync`), the
// background worker that runs jobs and the update check (`MetadataManager`),
// and the records they exchange with the application.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "library/slim_sync.h"

namespace ql {

// One lookup job, copied by value into the worker's queue.
struct MetadataRequest {
    std::string gameId;             // names the art files; must stay inside "Covers"
    std::string title;
    std::string searchOverride;     // user's search text; replaces the cleaned title
    std::string rootDir;            // the portable root (UTF-8)
    std::string steamGridDbApiKey;  // as typed by the user
    int32_t steamAppId = 0;         // 0 = none known
    bool preferSteamGridDB = true;
    bool force = false;             // fetch cover and hero even when present
    bool hasCover = false;
    bool wantHero = true;
    bool hasHero = false;
    bool fetchProtonDb = true;
    uint64_t tag = 0;               // handed back in the result as it is
};

// Outcome of one job. Art paths are relative to the portable root with '/'.
struct MetadataResult {
    std::string gameId;
    uint64_t tag = 0;  // the request's
    bool success = false;
    std::string error;
    std::string title;
    std::string genre;
    std::string developer;
    std::string publisher;
    std::string releaseDate;
    std::string description;
    std::string metadataSource;  // "Steam Store", "Wikipedia", "SteamGridDB", "... + SteamGridDB"
    std::string coverRel;
    std::string heroRel;
    std::string protonDbTier;    // "platinum" .. "borked", "native" or empty
    int32_t steamAppId = 0;
    int32_t metacriticScore = 0;
};

// Outcome of one update check against the maker's "version.json".
struct UpdateCheckResult {
    bool completed = false;
    bool updateAvailable = false;
    bool failed = false;
    std::string latestVersion;
    std::string downloadUrl;
    std::string notes;
    std::string adText;
    std::string adUrl;
    std::string error;
};

// The version the update check compares against.
constexpr const char* kLumaroVersion = "2.0.0";

// Runs one lookup on the calling thread (blocking): text from the Steam store
// or Wikipedia, cover and hero art from SteamGridDB or the Steam image CDN into
// rootDir/"Covers", the ProtonDB tier. Failures come back in `error`.
MetadataResult fetchGameMetadataSync(const MetadataRequest& request);

// Reads the update feed and compares its version with kLumaroVersion (blocking).
UpdateCheckResult checkLumaroUpdateSync();

// True for a version text newer than kLumaroVersion ("v2.0.1", "3" ...).
bool isNewerThanBuiltInVersion(const std::string& version);

// Background worker: jobs one at a time, a pending update check or key test first.
// Every method is called on the interface thread and never waits for the network.
class MetadataManager {
public:
    struct SharedState {
        SlimMutex mutex;
        SlimCondition cv;
        std::deque<MetadataRequest> queue;
        std::vector<MetadataResult> finished;
        std::string currentTitle;
        bool busy = false;
        bool running = false;
        bool workerExited = true;
        bool updateRequested = false;
        bool updateRunning = false;
        bool updateReady = false;
        UpdateCheckResult update;
        bool keyTestRequested = false;
        bool keyTestRunning = false;
        bool keyTestReady = false;
        std::string keyTestKey;
        bool keyTestOk = false;
        std::string keyTestMessage;
    };

    MetadataManager();
    ~MetadataManager();
    MetadataManager(const MetadataManager&) = delete;
    MetadataManager& operator=(const MetadataManager&) = delete;

    void start();
    // Cancels network work, drops the queue, waits up to 200 ms for the worker,
    // then joins it or lets it go (its late result is dropped).
    void stop();
    // Queues a copy, or overwrites the queued request with the same gameId in place.
    void enqueue(const MetadataRequest& request);
    // Moves finished results, in completion order, to the end of `results`.
    void pollCompleted(std::vector<MetadataResult>& results);
    void requestUpdateCheck();
    bool pollUpdateResult(UpdateCheckResult& result);
    bool isUpdateChecking() const;
    // The settings view's SteamGridDB key test (testSteamGridDbApiKey) on the
    // worker, ahead of queued jobs; one at a time.
    void requestKeyTest(const std::string& key);
    bool pollKeyTestResult(bool& ok, std::string& message);
    bool isKeyTesting() const;
    bool isBusy() const;
    int pendingCount() const;
    std::string currentJobTitle() const;
    // True when stop() had to let a busy worker go and it has not ended yet.
    bool hasDetachedWorker() const;

private:
    static void workerLoop(std::shared_ptr<SharedState> state);

    std::shared_ptr<SharedState> state;
    std::thread worker;
};

}  // namespace ql

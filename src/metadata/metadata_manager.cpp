// The metadata worker thread and the update check it runs.
#include "library/json.h"
#include "library/slim_sync.h"
#include "metadata/http_client.h"
#include "metadata/json_access.h"
#include "metadata/metadata.h"
#include "metadata/search_text.h"
#include "metadata/service_hosts.h"
#include "metadata/steamgriddb.h"

#include <chrono>

namespace ql {

// --- Update check ---

namespace {

// Major, minor and patch of a feed version; the parse stops at the first other byte.
void parseVersion(const std::string& text, long long parts[3]) {
    // Parts that the text lacks stay 0, so "3" reads as 3.0.0 and "v2.1-beta.7" as 2.1.0, because
    // the parse ends at the '-'.
    parts[0] = parts[1] = parts[2] = 0;
    size_t i = 0;
    if (i < text.size() && (text[i] == 'v' || text[i] == 'V')) ++i;
    int index = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            // Saturate: an absurdly long number still compares as large, never overflows.
            if (parts[index] < 1000000000LL) parts[index] = parts[index] * 10 + (c - '0');
        } else if (c == '.') {
            if (++index == 3) break;
        } else {
            break;
        }
    }
}

}  // namespace

// The first part that differs decides, so 2.1.0 is newer than 2.0.9. A text without a leading
// number reads as 0.0.0 and is not newer.
bool isNewerThanBuiltInVersion(const std::string& version) {
    long long latest[3], built[3];
    parseVersion(version, latest);
    parseVersion(kLumaroVersion, built);
    for (int i = 0; i < 3; ++i)
        if (latest[i] != built[i]) return latest[i] > built[i];
    return false;
}

// `completed` is set on every path and `failed` tells the outcome. The default download address is
// set before the request, so a failed result carries one too.
UpdateCheckResult checkLumaroUpdateSync() {
    ServiceHosts hosts = currentServiceHosts();
    UpdateCheckResult result;
    result.completed = true;
    result.downloadUrl = hosts.updateSite + "/#download";

    std::string body;
    if (!winHttpGetBytes(hosts.updateSite + "/version.json", body, std::string(), std::wstring(), kJsonByteCap)) {
        result.failed = true;
        result.error = "Could not reach " + hosts.updateSiteDomain + "/version.json (check internet connection).";
        return result;
    }
    JsonValue root;
    if (!parseJsonObject(body, root)) {
        result.failed = true;
        result.error = hosts.updateSiteDomain + "/version.json is not published yet or returned invalid JSON.";
        return result;
    }
    result.latestVersion = trimStr(root.getStr("version", ""));
    // The two addresses are opened in the browser: only web addresses are taken.
    std::string download = trimStr(root.getStr("downloadUrl", ""));
    if (!download.empty() && isFetchableReplyUrl(download, hosts)) result.downloadUrl = download;
    result.notes = trimStr(root.getStr("notes", ""));
    result.adText = trimStr(root.getStr("adText", ""));
    result.adUrl = trimStr(root.getStr("adUrl", ""));
    // Unlike the download address, this one has no default to fall back to, so a refused value is
    // emptied.
    if (!result.adUrl.empty() && !isFetchableReplyUrl(result.adUrl, hosts)) result.adUrl.clear();
    // Tested after the other fields are read, so a feed without a version still delivers its notes
    // and advert text along with the error.
    if (result.latestVersion.empty()) {
        result.failed = true;
        result.error = "No 'version' field in version.json.";
        return result;
    }
    result.updateAvailable = isNewerThanBuiltInVersion(result.latestVersion);
    return result;
}

// --- Worker ---

MetadataManager::MetadataManager() : state(std::make_shared<SharedState>()) {}

// Destroying a std::thread that is still joinable ends the program; stop leaves it joined or
// detached.
MetadataManager::~MetadataManager() { stop(); }

// Does nothing while running. `workerExited` is true at first, so the first start takes the short
// path at the end; the longer one is for a worker that outlasted the wait in stop.
void MetadataManager::start() {
    std::lock_guard<SlimMutex> lock(state->mutex);
    if (state->running) return;
    if (!state->workerExited) {
        // A worker let go by an earlier stop is still inside a request: give the
        // new worker its own state so the two never share a queue.
        auto fresh = std::make_shared<SharedState>();
        // Results and an update outcome that were not polled yet move to the new state, so the
        // interface can still collect them.
        fresh->finished = std::move(state->finished);
        fresh->update = std::move(state->update);
        fresh->updateReady = state->updateReady;
        state->finished.clear();
        state->updateReady = false;
        // Held while the thread is created: the new worker takes this mutex first and so cannot
        // run its loop before the fields and `state` are set.
        std::lock_guard<SlimMutex> freshLock(fresh->mutex);
        g_httpCancel.store(false);
        fresh->running = true;
        fresh->workerExited = false;
        worker = std::thread(&MetadataManager::workerLoop, fresh);
        // `lock` still has to release the old mutex after this assignment. The old worker needs
        // that mutex before it can end, so its reference keeps the old state alive until then.
        state = fresh;  // the old state lives on through the old worker's reference
        return;
    }
    // Cleared before the thread exists, or the worker's first request could be refused.
    g_httpCancel.store(false);
    state->running = true;
    // Set here and not by the worker, so that a stop right after start waits for a thread that has
    // not run yet.
    state->workerExited = false;
    worker = std::thread(&MetadataManager::workerLoop, state);
}

void MetadataManager::stop() {
    // Raised before the worker is woken or its transfer is cut, so that it cannot go on to a
    // further request. The flag stays set until the next start.
    g_httpCancel.store(true);
    wakeHttpWaiters();
    {
        std::lock_guard<SlimMutex> lock(state->mutex);
        if (!state->running && !worker.joinable()) return;
        // Changed under the mutex, so the worker cannot miss it between testing its wait condition
        // and falling asleep.
        state->running = false;
        state->queue.clear();
        state->updateRequested = false;
        state->keyTestRequested = false;
    }
    state->cv.notify_all();
    abortActiveHttpRequest();
    if (!worker.joinable()) return;

    bool exited = false;
    {
        std::unique_lock<SlimMutex> lock(state->mutex);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        // The worker needs the mutex to report its exit, and the wait releases it meanwhile. The
        // condition is tested before the first sleep, so a worker that has already ended costs no
        // delay.
        exited = state->cv.wait_until(lock, deadline, [this] { return state->workerExited; });
    }
    // After `workerExited` the thread has only to unlock and notify, so the join is short. A
    // detached worker goes on with its own reference to the state and does not touch this object.
    if (exited)
        worker.join();
    else
        worker.detach();
}

bool MetadataManager::hasDetachedWorker() const {
    std::lock_guard<SlimMutex> lock(state->mutex);
    // A finished worker has set `workerExited`, and one still under control is joinable; only a
    // detached one that has not ended meets both tests.
    return !worker.joinable() && !state->workerExited;
}

// Holds the mutex except while it waits or does network work, so the interface thread is not
// blocked by a request. `s` is passed by value, which keeps the state alive after a detach.
void MetadataManager::workerLoop(std::shared_ptr<SharedState> s) {
    std::unique_lock<SlimMutex> lock(s->mutex);
    for (;;) {
        if (!s->running) break;
        s->cv.wait(lock,
                   [&] { return !s->running || s->updateRequested || s->keyTestRequested || !s->queue.empty(); });
        if (!s->running) break;

        if (s->updateRequested) {
            // The request flag turns into the running flag under one lock, so isUpdateChecking
            // sees no gap between them.
            s->updateRequested = false;
            s->updateRunning = true;
            lock.unlock();
            UpdateCheckResult outcome = checkLumaroUpdateSync();
            lock.lock();
            s->updateRunning = false;
            // A stop may have come during the unlocked call, so `running` is tested again before
            // an outcome is published.
            if (!s->running) break;
            s->update = std::move(outcome);
            s->updateReady = true;
            // Back to the top after each task, so a check or test requested during a job runs
            // before the next queued job.
            continue;
        }

        if (s->keyTestRequested) {
            s->keyTestRequested = false;
            s->keyTestRunning = true;
            // Moved out under the lock, so the shared state does not keep the key while the test
            // runs.
            const std::string key = std::move(s->keyTestKey);
            s->keyTestKey.clear();
            lock.unlock();
            std::string message;
            const bool ok = testSteamGridDbApiKey(key, message);
            lock.lock();
            s->keyTestRunning = false;
            if (!s->running) break;
            s->keyTestOk = ok;
            s->keyTestMessage = std::move(message);
            s->keyTestReady = true;
            continue;
        }

        // Taken out of the queue before unlocking, so the job in progress cannot be overwritten by
        // enqueue; a new request for the same game becomes a job of its own.
        MetadataRequest request = std::move(s->queue.front());
        s->queue.pop_front();
        s->busy = true;
        s->currentTitle = request.searchOverride.empty() ? request.title : request.searchOverride;
        lock.unlock();
        MetadataResult result = fetchGameMetadataSync(request);
        lock.lock();
        s->busy = false;
        s->currentTitle.clear();
        if (!s->running) break;  // stopped meanwhile: the late result is dropped
        s->finished.push_back(std::move(result));
    }
    s->busy = false;
    s->updateRunning = false;
    s->keyTestRunning = false;
    // Set under the mutex that stop waits with, after the flags are reset, since breaking out of
    // the loop can skip their usual reset.
    s->workerExited = true;
    lock.unlock();
    s->cv.notify_all();
}

void MetadataManager::enqueue(const MetadataRequest& request) {
    {
        std::lock_guard<SlimMutex> lock(state->mutex);
        bool replaced = false;
        for (MetadataRequest& queued : state->queue) {
            // The replaced request keeps its turn: with A, B, C queued, a new B runs second, with
            // its new settings.
            if (queued.gameId == request.gameId) {
                queued = request;
                replaced = true;
                break;
            }
        }
        if (!replaced) state->queue.push_back(request);
    }
    // A notice sent while the worker is busy may go unheard without harm, as the worker tests the
    // queue before it sleeps again.
    state->cv.notify_one();
}

// Appends without clearing `results`, so entries the caller already holds stay.
void MetadataManager::pollCompleted(std::vector<MetadataResult>& results) {
    std::lock_guard<SlimMutex> lock(state->mutex);
    for (MetadataResult& r : state->finished) results.push_back(std::move(r));
    state->finished.clear();
}

void MetadataManager::requestUpdateCheck() {
    {
        std::lock_guard<SlimMutex> lock(state->mutex);
        // A check already under way will deliver its result, so the new request is dropped;
        // repeated requests before it starts merge into one.
        if (state->updateRunning) return;
        state->updateRequested = true;
    }
    state->cv.notify_one();
}

// Hands out each outcome once and leaves `result` alone on false. An outcome not polled before the
// next check finishes is replaced by it.
bool MetadataManager::pollUpdateResult(UpdateCheckResult& result) {
    std::lock_guard<SlimMutex> lock(state->mutex);
    if (!state->updateReady) return false;
    result = state->update;
    state->updateReady = false;
    return true;
}

bool MetadataManager::isUpdateChecking() const {
    std::lock_guard<SlimMutex> lock(state->mutex);
    return state->updateRequested || state->updateRunning;
}

void MetadataManager::requestKeyTest(const std::string& key) {
    {
        std::lock_guard<SlimMutex> lock(state->mutex);
        // A waiting test also blocks a new one, since its key would otherwise be overwritten. The
        // second request is dropped without notice.
        if (state->keyTestRequested || state->keyTestRunning) return;
        state->keyTestKey = key;
        state->keyTestRequested = true;
    }
    state->cv.notify_one();
}

bool MetadataManager::pollKeyTestResult(bool& ok, std::string& message) {
    std::lock_guard<SlimMutex> lock(state->mutex);
    if (!state->keyTestReady) return false;
    ok = state->keyTestOk;
    message = std::move(state->keyTestMessage);
    // A moved-from string has unspecified content, so it is emptied explicitly.
    state->keyTestMessage.clear();
    state->keyTestReady = false;
    return true;
}

bool MetadataManager::isKeyTesting() const {
    std::lock_guard<SlimMutex> lock(state->mutex);
    return state->keyTestRequested || state->keyTestRunning;
}

// Covers lookup jobs only; update checks and key tests have their own queries.
bool MetadataManager::isBusy() const {
    std::lock_guard<SlimMutex> lock(state->mutex);
    return state->busy || !state->queue.empty();
}

int MetadataManager::pendingCount() const {
    std::lock_guard<SlimMutex> lock(state->mutex);
    // The running job has left the queue and is added back: three queued and one running give 4.
    return static_cast<int>(state->queue.size()) + (state->busy ? 1 : 0);
}

std::string MetadataManager::currentJobTitle() const {
    std::lock_guard<SlimMutex> lock(state->mutex);
    return state->currentTitle;
}

}  // namespace ql

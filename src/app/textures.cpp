// Texture cache: decode once per entry and path on a worker, upload on the
// UI thread, keep until told.
#include "app/textures.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

#include "library/fs_path.h"
#include "library/slim_sync.h"
#include "platform/host.h"
#include "sources/keyvalues.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO  // files are read through UTF-16 paths, never stb's ANSI fopen
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#include "stb/stb_image.h"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include "stb/stb_image_resize.h"

namespace ql {

namespace {

// Downloaded covers are capped at 16 MiB; local files get a little more room.
constexpr size_t kMaxImageFileBytes = 64u * 1024u * 1024u;

// Returns 0 when the limit is unknown, which decodeImageRGBA takes as no extra limit beyond
// kMaxImageSide. Must run on the thread that owns the GL context.
int glMaxTextureSide() {
    // Only ask GL when a context is current; headless tests have none.
    if (!SDL_GL_GetCurrentContext()) return 0;
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    return side > 0 ? side : 0;
}

// Two decoders keep covers arriving while one reads a slow file; decoded
// images wait for their upload in a short queue, bounded in count and bytes.
constexpr int kDecodeWorkers = 2;
constexpr size_t kMaxReady = 8;

// Without a screen to ask (no video yet): a 4K one.
constexpr int kFallbackScreenWidth = 3840;
constexpr int kFallbackScreenHeight = 2160;

// Width and height are maximised separately: 2560x1440 beside 1080x1920 gives 2560x1920, large
// enough to cover either screen.
void largestScreen(int& width, int& height) {
    width = height = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
            SDL_Rect r;
            if (SDL_GetDisplayBounds(i, &r) != 0) continue;
            width = std::max(width, r.w);
            height = std::max(height, r.h);
        }
    }
    if (width <= 0 || height <= 0) {
        width = kFallbackScreenWidth;
        height = kFallbackScreenHeight;
    }
}

// Resets the handle, so a second call does nothing. An empty handle makes no GL call, which keeps
// this usable without a context.
void deleteTexture(TextureHandle& handle) {
    if (handle.textureId != 0) {
        GLuint tex = handle.textureId;
        glDeleteTextures(1, &tex);
    }
    handle = {};
}

}  // namespace

// Returns four bytes per pixel, to be released with freeDecodedImage, or null with both sizes 0.
// The header is read first, so an image over the limit is refused before memory for its pixels is
// allocated.
unsigned char* decodeImageRGBA(const unsigned char* bytes, size_t size, int maxSide, int& width,
                               int& height) {
    width = height = 0;
    // stb_image takes the length as an int, hence the upper bound.
    if (!bytes || size == 0 || size > size_t(INT32_MAX)) return nullptr;
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(bytes, int(size), &w, &h, &comp)) return nullptr;
    int limit = kMaxImageSide;
    if (maxSide > 0 && maxSide < limit) limit = maxSide;
    if (w <= 0 || h <= 0 || w > limit || h > limit) return nullptr;
    unsigned char* px = stbi_load_from_memory(bytes, int(size), &w, &h, &comp, 4);
    if (!px) return nullptr;
    width = w;
    height = h;
    return px;
}

void freeDecodedImage(unsigned char* pixels) { stbi_image_free(pixels); }

// Never enlarges. An image of 4000x3000 on a 1920x1080 screen has ratios 0.48 and 0.36; the larger
// one gives 1920x1440, which fills the screen with some height to spare. Sizes of zero or below
// leave the image as it is.
void decodedArtSize(int width, int height, int screenWidth, int screenHeight, int& outWidth, int& outHeight) {
    outWidth = width;
    outHeight = height;
    if (width <= 0 || height <= 0 || screenWidth <= 0 || screenHeight <= 0) return;
    // The smallest scale at which the image still covers the screen.
    const double scale = std::max(double(screenWidth) / width, double(screenHeight) / height);
    if (scale >= 1.0) return;
    outWidth = std::max(1, int(std::lround(width * scale)));
    outHeight = std::max(1, int(std::lround(height * scale)));
}

// Whichever buffer comes back, the caller frees it with freeDecodedImage, and width and height
// describe that buffer. While scaling, both the full image and the copy are in memory.
unsigned char* decodeArtRGBA(const unsigned char* bytes, size_t size, int maxSide, int screenWidth,
                             int screenHeight, int& width, int& height) {
    unsigned char* px = decodeImageRGBA(bytes, size, maxSide, width, height);
    if (!px) return nullptr;
    int w = 0, h = 0;
    decodedArtSize(width, height, screenWidth, screenHeight, w, h);
    if (w == width && h == height) return px;
    // stb_image frees with free(), so the scaled copy is allocated to match.
    auto* scaled = static_cast<unsigned char*>(STBI_MALLOC(size_t(w) * size_t(h) * 4u));
    if (!scaled || !stbir_resize_uint8(px, width, height, 0, scaled, w, h, 0, 4)) {
        if (scaled) STBI_FREE(scaled);
        return px;  // kept at full size rather than lost
    }
    freeDecodedImage(px);
    width = w;
    height = h;
    return scaled;
}

// The workers go first: a running one could otherwise add a result after the clearing, or use
// members that are being destroyed.
TextureManager::~TextureManager() {
    stopWorkers();
    clearAll();
}

TextureHandle TextureManager::uploadRGBA(const unsigned char* pixels, int32_t width, int32_t height) {
    if (!pixels || width <= 0 || height <= 0) return {};
    if (!SDL_GL_GetCurrentContext()) return {};  // headless: nothing to upload to
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // The default minifying filter expects mipmaps, and none are made here; without this line the
    // texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    return {uint32_t(tex), width, height};
}

// Decodes on the calling thread and bypasses the cache, so the handle belongs to the caller.
TextureHandle TextureManager::loadFromMemory(const unsigned char* bytes, uint64_t size) {
    int w = 0, h = 0;
    unsigned char* px = decodeImageRGBA(bytes, size_t(size), glMaxTextureSide(), w, h);
    if (!px) return {};
    TextureHandle handle = uploadRGBA(px, w, h);
    freeDecodedImage(px);
    return handle;
}

TextureHandle TextureManager::loadFromFile(const std::string& path) {
    std::string data;
    if (!readFileCapped(path, kMaxImageFileBytes, data)) return {};
    return loadFromMemory(reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

// --- cache ---

TextureHandle TextureManager::lookup(const std::string& rootDir, const GameEntry& entry, bool hero) {
    const std::string& rel = hero ? entry.heroRel : entry.coverRel;
    const std::string& host = hero ? entry.hostHeroPath : entry.hostCoverPath;
    // The entry's own relative path wins over the host path.
    const bool fromRel = !rel.empty();
    const std::string& source = fromRel ? rel : host;
    if (source.empty()) return {};

    auto& slots = hero ? heroes : covers;
    auto it = slots.find(entry.id);
    // A slot still waiting, or one whose decode failed, also matches and returns its empty handle.
    // That keeps an unreadable file from being queued again on every frame.
    if (it != slots.end() && it->second.fromRel == fromRel && it->second.source == source) return it->second.handle;

    // A miss: forget what the old path gave and queue the new one.
    if (it == slots.end()) it = slots.emplace(entry.id, Slot{}).first;
    Slot& slot = it->second;
    deleteTexture(slot.handle);
    slot.fromRel = fromRel;
    slot.source = source;
    // A fresh ticket per miss. If the path changes while the old file is being decoded, that
    // result carries the old ticket and uploadOne drops it.
    slot.ticket = ++nextTicket;

    DecodeJob job;
    job.ticket = slot.ticket;
    job.hero = hero;
    job.id = entry.id;
    job.path = fromRel ? wideToUtf8(joinUtf8Path(rootDir, rel).wstring()) : host;
    // Started by the first miss, so a cache that is not used costs no threads.
    if (workers.empty()) startWorkers();
    {
        // The lock covers the queue alone. The slots are not touched by the workers and need none.
        std::lock_guard<SlimMutex> lock(mutex);
        jobs.push_back(std::move(job));
    }
    wake.notify_one();
    return {};
}

TextureHandle TextureManager::getCoverTexture(const std::string& rootDir, const GameEntry& entry) {
    return lookup(rootDir, entry, false);
}

TextureHandle TextureManager::getHeroTexture(const std::string& rootDir, const GameEntry& entry) {
    return lookup(rootDir, entry, true);
}

// The next lookup misses and reads the file again, even under an unchanged path.
void TextureManager::invalidateGame(const std::string& gameId) {
    // A decode still in flight finds no slot with its ticket and is dropped.
    for (auto* slots : {&covers, &heroes}) {
        auto it = slots->find(gameId);
        if (it == slots->end()) continue;
        deleteTexture(it->second.handle);
        slots->erase(it);
    }
}

// The workers keep running. A decode in progress still delivers, but its slot is gone by then.
void TextureManager::clearAll() {
    for (auto* slots : {&covers, &heroes}) {
        for (auto& [id, slot] : *slots) deleteTexture(slot.handle);
        slots->clear();
    }
    dropQueued();
}

// --- decode workers ---

void TextureManager::startWorkers() {
    // Asked here because the workers have no GL context. These values are set before the threads
    // exist, so they can be read without the lock.
    maxSide = glMaxTextureSide();
    largestScreen(screenWidth, screenHeight);
    stopping = false;
    for (int i = 0; i < kDecodeWorkers; ++i) workers.emplace_back([this] { workerLoop(); });
}

void TextureManager::stopWorkers() {
    {
        // Set under the lock, so a worker that has just tested its condition and is about to sleep
        // cannot miss the wake-up. Both waits in workerLoop test this flag, which lets the joins
        // finish.
        std::lock_guard<SlimMutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    for (auto& t : workers) t.join();
    workers.clear();
}

void TextureManager::workerLoop() {
    std::unique_lock<SlimMutex> lock(mutex);
    for (;;) {
        // A job is taken only while there is room for results. When uploads fall behind, decoding
        // pauses instead of filling memory.
        wake.wait(lock, [this] {
            return stopping || (!jobs.empty() && ready.size() < kMaxReady && heldBytes < maxHeldBytes);
        });
        if (stopping) return;
        DecodeJob job = std::move(jobs.front());
        jobs.pop_front();
        // Counts jobs that have left the queue but are not yet in ready. It changes under the same
        // lock as the queue, so finishPending cannot see a moment where such a job is nowhere.
        ++decoding;
        const int side = maxSide;
        lock.unlock();

        Decoded d;
        d.ticket = job.ticket;
        d.hero = job.hero;
        d.id = std::move(job.id);
        std::string data;
        const bool read = readFileCapped(job.path, kMaxImageFileBytes, data);
        const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
        int w = 0, h = 0, comp = 0;
        // Takes the size from the header to reserve memory before decoding. A file that cannot be
        // read or recognised reserves nothing and still goes on as a result without pixels, so its
        // job is accounted for.
        const bool known = read && !data.empty() && data.size() <= size_t(INT32_MAX) &&
                           stbi_info_from_memory(bytes, int(data.size()), &w, &h, &comp) && w > 0 && h > 0;
        // The full decode counts until it is scaled; one alone may pass the bound.
        const size_t decodeBytes = known ? size_t(w) * size_t(h) * 4u : 0;

        lock.lock();
        // Waits until the full decode fits: 4000x3000 needs 48,000,000 bytes. The test for zero
        // lets an image larger than the whole bound run alone; without it, that image would wait
        // forever.
        wake.wait(lock, [&] { return stopping || heldBytes == 0 || heldBytes + decodeBytes <= maxHeldBytes; });
        if (stopping) {
            --decoding;
            progress.notify_all();
            return;
        }
        heldBytes += decodeBytes;
        lock.unlock();
        if (known)
            d.pixels = decodeArtRGBA(bytes, data.size(), side, screenWidth, screenHeight, d.width, d.height);
        if (!d.pixels) d.width = d.height = 0;

        lock.lock();
        // Swaps the reservation for what the finished result holds. takeReady subtracts the same
        // d.bytes() later, so a result must not change while it is in ready.
        heldBytes -= decodeBytes;
        heldBytes += d.bytes();
        --decoding;
        ready.push_back(std::move(d));
        progress.notify_all();
        wake.notify_all();  // the bytes of a scaled image came free
    }
}

// The caller must hold the mutex, becomes owner of the pixels, and should wake the workers
// afterwards, since a place and its bytes have come free.
bool TextureManager::takeReady(Decoded& d) {
    if (ready.empty()) return false;
    d = std::move(ready.front());
    ready.pop_front();
    heldBytes -= d.bytes();
    return true;
}

// Relies on clearAll having emptied the slots first. A slot that outlived its dropped job would
// keep matching in lookup with an empty handle and not be queued again.
void TextureManager::dropQueued() {
    std::lock_guard<SlimMutex> lock(mutex);
    jobs.clear();
    Decoded d;
    while (takeReady(d)) freeDecodedImage(d.pixels);
    wake.notify_all();
}

// Runs on the thread with the GL context, without the mutex. The pixels are freed whether or not
// the result is still wanted, and the return value tells if it was.
bool TextureManager::uploadOne(Decoded& d) {
    auto& slots = d.hero ? heroes : covers;
    auto it = slots.find(d.id);
    const bool current = it != slots.end() && it->second.ticket == d.ticket;
    if (current) {
        it->second.handle = d.pixels ? uploadRGBA(d.pixels, d.width, d.height) : TextureHandle{};
        it->second.ticket = 0;
    }
    freeDecodedImage(d.pixels);
    d.pixels = nullptr;
    return current;
}

int TextureManager::uploadDecoded(double budgetMs) {
    const auto start = std::chrono::steady_clock::now();
    int uploaded = 0;
    for (;;) {
        Decoded d;
        {
            std::lock_guard<SlimMutex> lock(mutex);
            if (!takeReady(d)) break;
        }
        wake.notify_all();  // room for another result
        if (uploadOne(d)) ++uploaded;
        const double spent = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // Tested after the work, so a budget of 0 still handles one result per call and a waiting
        // image makes progress. The last one may overrun the budget.
        if (spent >= budgetMs) break;
    }
    return uploaded;
}

// Blocks until nothing is queued, decoding or ready. The lock is released around each upload so
// the workers can go on delivering.
void TextureManager::finishPending() {
    std::unique_lock<SlimMutex> lock(mutex);
    for (;;) {
        Decoded d;
        if (takeReady(d)) {
            lock.unlock();
            wake.notify_all();
            uploadOne(d);
            lock.lock();
            continue;
        }
        if (jobs.empty() && decoding == 0) return;
        progress.wait(lock);
    }
}

// Adds the three stages under one lock, so a job moving from one to the next is neither missed nor
// counted twice.
size_t TextureManager::pendingCount() const {
    std::lock_guard<SlimMutex> lock(mutex);
    return jobs.size() + size_t(decoding) + ready.size();
}

// Includes the reservations of decodes still running, not just finished images.
size_t TextureManager::decodedBytesHeld() const {
    std::lock_guard<SlimMutex> lock(mutex);
    return heldBytes;
}

}  // namespace ql

// Texture cache: decode once per entry and path on a worker, upload on the
// UI thread, keep until told.
#include "app/textures.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <chrono>
#include <system_error>

#include "library/fs_path.h"
#include "platform/host.h"
#include "sources/keyvalues.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO  // files are read through UTF-16 paths, never stb's ANSI fopen
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#include "stb/stb_image.h"

namespace ql {

namespace {

// Downloaded covers are capped at 16 MiB; local files get a little more room.
constexpr size_t kMaxImageFileBytes = 64u * 1024u * 1024u;

int glMaxTextureSide() {
    // Only ask GL when a context is current; headless tests have none.
    if (!SDL_GL_GetCurrentContext()) return 0;
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    return side > 0 ? side : 0;
}

// Two decoders keep covers arriving while one reads a slow file; decoded
// images wait for their upload in a short queue, so memory stays bounded.
constexpr int kDecodeWorkers = 2;
constexpr size_t kMaxReady = 8;

void deleteTexture(TextureHandle& handle) {
    if (handle.textureId != 0) {
        GLuint tex = handle.textureId;
        glDeleteTextures(1, &tex);
    }
    handle = {};
}

}  // namespace

unsigned char* decodeImageRGBA(const unsigned char* bytes, size_t size, int maxSide, int& width,
                               int& height) {
    width = height = 0;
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
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    return {uint32_t(tex), width, height};
}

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
    const bool fromRel = !rel.empty();
    const std::string& source = fromRel ? rel : host;
    if (source.empty()) return {};

    auto& slots = hero ? heroes : covers;
    auto it = slots.find(entry.id);
    if (it != slots.end() && it->second.fromRel == fromRel && it->second.source == source) return it->second.handle;

    // A miss: forget what the old path gave and queue the new one.
    if (it == slots.end()) it = slots.emplace(entry.id, Slot{}).first;
    Slot& slot = it->second;
    deleteTexture(slot.handle);
    slot.fromRel = fromRel;
    slot.source = source;
    slot.ticket = ++nextTicket;

    DecodeJob job;
    job.ticket = slot.ticket;
    job.hero = hero;
    job.id = entry.id;
    job.path = fromRel ? wideToUtf8(joinUtf8Path(rootDir, rel).wstring()) : host;
    if (workers.empty()) startWorkers();
    {
        std::lock_guard<std::mutex> lock(mutex);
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

void TextureManager::invalidateGame(const std::string& gameId) {
    // A decode still in flight finds no slot with its ticket and is dropped.
    for (auto* slots : {&covers, &heroes}) {
        auto it = slots->find(gameId);
        if (it == slots->end()) continue;
        deleteTexture(it->second.handle);
        slots->erase(it);
    }
}

void TextureManager::clearAll() {
    for (auto* slots : {&covers, &heroes}) {
        for (auto& [id, slot] : *slots) deleteTexture(slot.handle);
        slots->clear();
    }
    dropQueued();
}

// --- decode workers ---

void TextureManager::startWorkers() {
    maxSide = glMaxTextureSide();
    stopping = false;
    for (int i = 0; i < kDecodeWorkers; ++i) workers.emplace_back([this] { workerLoop(); });
}

void TextureManager::stopWorkers() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    for (auto& t : workers) t.join();
    workers.clear();
}

void TextureManager::workerLoop() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || (!jobs.empty() && ready.size() < kMaxReady); });
        if (stopping) return;
        DecodeJob job = std::move(jobs.front());
        jobs.pop_front();
        ++decoding;
        const int side = maxSide;
        lock.unlock();

        Decoded d;
        d.ticket = job.ticket;
        d.hero = job.hero;
        d.id = std::move(job.id);
        std::string data;
        if (readFileCapped(job.path, kMaxImageFileBytes, data))
            d.pixels = decodeImageRGBA(reinterpret_cast<const unsigned char*>(data.data()), data.size(), side,
                                       d.width, d.height);

        lock.lock();
        --decoding;
        ready.push_back(std::move(d));
        progress.notify_all();
    }
}

void TextureManager::dropQueued() {
    std::lock_guard<std::mutex> lock(mutex);
    jobs.clear();
    for (Decoded& d : ready) freeDecodedImage(d.pixels);
    ready.clear();
    wake.notify_all();
}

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
            std::lock_guard<std::mutex> lock(mutex);
            if (ready.empty()) break;
            d = std::move(ready.front());
            ready.pop_front();
        }
        wake.notify_one();  // room for another result
        if (uploadOne(d)) ++uploaded;
        const double spent = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (spent >= budgetMs) break;
    }
    return uploaded;
}

void TextureManager::finishPending() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        if (!ready.empty()) {
            Decoded d = std::move(ready.front());
            ready.pop_front();
            lock.unlock();
            wake.notify_one();
            uploadOne(d);
            lock.lock();
            continue;
        }
        if (jobs.empty() && decoding == 0) return;
        progress.wait(lock);
    }
}

size_t TextureManager::pendingCount() const {
    std::lock_guard<std::mutex> lock(mutex);
    return jobs.size() + size_t(decoding) + ready.size();
}

}  // namespace ql

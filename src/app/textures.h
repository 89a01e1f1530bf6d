// OpenGL textures of cover and hero art, cached per entry id, plus uploads
// from memory (the launcher logo). Art files are read and decoded on worker
// threads; only the GL upload runs on the UI thread, a bounded amount per
// frame. Every method is UI thread only and needs a current context for GL.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "library/records.h"

namespace ql {

struct TextureHandle {
    uint32_t textureId = 0;  // 0 = no texture
    int32_t width = 0;
    int32_t height = 0;
};

// Images larger than this on a side are refused before they are decoded.
constexpr int32_t kMaxImageSide = 8192;

class TextureManager {
public:
    TextureManager() = default;
    ~TextureManager();
    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;

    // The entry's texture when it is ready; until then (and for art that
    // cannot be read) an empty handle, and the caller draws its placeholder.
    // A first call, or one after the entry's art path changed, queues the
    // decode. A file that failed stays empty until invalidated.
    TextureHandle getCoverTexture(const std::string& rootDir, const GameEntry& entry);
    TextureHandle getHeroTexture(const std::string& rootDir, const GameEntry& entry);
    void invalidateGame(const std::string& gameId);
    void clearAll();

    // Uploads decoded images in the order they were decoded; stops once
    // `budgetMs` is spent (at least one upload when any is ready). Returns
    // how many were uploaded. Called once per frame.
    int uploadDecoded(double budgetMs);
    // Waits for every queued decode and uploads them all (tests, screenshots).
    void finishPending();
    // Decodes queued or decoded but not yet uploaded.
    size_t pendingCount() const;

    // Synchronous loads (small images such as the logo).
    TextureHandle uploadRGBA(const unsigned char* pixels, int32_t width, int32_t height);
    TextureHandle loadFromMemory(const unsigned char* bytes, uint64_t size);
    TextureHandle loadFromFile(const std::string& path);

    // One cached art file: the path it came from as the entry gave it (a
    // relative path, or else the host path), so that a hit compares strings
    // and builds no path.
    struct Slot {
        bool fromRel = false;
        std::string source;
        TextureHandle handle;
        uint64_t ticket = 0;  // of the decode in flight; 0 = none
    };
    std::unordered_map<std::string, Slot> covers;
    std::unordered_map<std::string, Slot> heroes;

private:
    struct DecodeJob {
        uint64_t ticket = 0;
        bool hero = false;
        std::string id;
        std::string path;
    };
    struct Decoded {
        uint64_t ticket = 0;
        bool hero = false;
        std::string id;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
    };

    TextureHandle lookup(const std::string& rootDir, const GameEntry& entry, bool hero);
    void startWorkers();
    void stopWorkers();
    void workerLoop();
    void dropQueued();
    bool uploadOne(Decoded& d);

    mutable std::mutex mutex;
    std::condition_variable wake;      // workers: a job, room for a result, or stop
    std::condition_variable progress;  // finishPending: a result arrived
    std::deque<DecodeJob> jobs;
    std::deque<Decoded> ready;
    int decoding = 0;
    bool stopping = false;
    int maxSide = 0;
    uint64_t nextTicket = 0;
    std::vector<std::thread> workers;
};

// Decodes an encoded image to 8-bit RGBA. Refuses images whose declared size
// exceeds kMaxImageSide or the GL maximum texture size (`maxSide`, 0 = no GL
// limit known). The caller frees the pixels with freeDecodedImage.
unsigned char* decodeImageRGBA(const unsigned char* bytes, size_t size, int maxSide, int& width,
                               int& height);
void freeDecodedImage(unsigned char* pixels);

}  // namespace ql

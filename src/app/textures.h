// OpenGL textures of cover and hero art, cached per entry id, plus uploads
// from memory (the launcher logo). Art files are read and decoded on worker
// threads; only the GL upload runs on the UI thread, a bounded amount per
// frame. Every method is UI thread only and needs a current context for GL.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "library/records.h"
#include "library/slim_sync.h"

namespace ql {

struct TextureHandle {
    uint32_t textureId = 0;  // 0 = no texture
    int32_t width = 0;
    int32_t height = 0;
};

// Images larger than this on a side are refused before they are decoded.
constexpr int32_t kMaxImageSide = 8192;
// Decoded art waiting for its upload (or being decoded) holds at most about
// this much memory; one image larger than that is decoded alone.
constexpr size_t kMaxDecodedArtBytes = 256u * 1024u * 1024u;

// The size art is decoded to: an image larger than the largest screen in
// both directions is scaled down (aspect kept) until it just covers that
// screen, so no card or banner, each drawn cropped within one screen, is
// ever shown from fewer pixels than it has. Smaller images stay as they are.
void decodedArtSize(int width, int height, int screenWidth, int screenHeight, int& outWidth, int& outHeight);

class TextureManager {
public:
    // `maxDecodedBytes`: the bound on decoded art held (tests pass a small one).
    explicit TextureManager(size_t maxDecodedBytes = kMaxDecodedArtBytes) : maxHeldBytes(maxDecodedBytes) {}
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
    // Bytes of decoded art held now: decoded and waiting, or being decoded.
    size_t decodedBytesHeld() const;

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
        size_t bytes() const { return size_t(width) * size_t(height) * 4u; }
    };

    TextureHandle lookup(const std::string& rootDir, const GameEntry& entry, bool hero);
    void startWorkers();
    void stopWorkers();
    void workerLoop();
    void dropQueued();
    bool uploadOne(Decoded& d);
    // Takes the oldest decoded image off the queue (lock held); false when none.
    bool takeReady(Decoded& d);

    mutable SlimMutex mutex;
    SlimCondition wake;      // workers: a job, room for a result, or stop
    SlimCondition progress;  // finishPending: a result arrived
    std::deque<DecodeJob> jobs;
    std::deque<Decoded> ready;
    int decoding = 0;
    bool stopping = false;
    int maxSide = 0;
    int screenWidth = 0, screenHeight = 0;  // the largest screen's, taken when the workers start
    size_t maxHeldBytes = kMaxDecodedArtBytes;
    size_t heldBytes = 0;  // decodedBytesHeld
    uint64_t nextTicket = 0;
    std::vector<std::thread> workers;
};

// Decodes an encoded image to 8-bit RGBA. Refuses images whose declared size
// exceeds kMaxImageSide or the GL maximum texture size (`maxSide`, 0 = no GL
// limit known). The caller frees the pixels with freeDecodedImage.
unsigned char* decodeImageRGBA(const unsigned char* bytes, size_t size, int maxSide, int& width,
                               int& height);
// The same, then scaled down to decodedArtSize for that screen size.
unsigned char* decodeArtRGBA(const unsigned char* bytes, size_t size, int maxSide, int screenWidth,
                             int screenHeight, int& width, int& height);
void freeDecodedImage(unsigned char* pixels);

}  // namespace ql

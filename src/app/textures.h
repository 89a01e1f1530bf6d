// OpenGL textures of cover and hero art, cached per entry id, plus uploads
// from memory (the launcher logo). UI thread only; needs a current context.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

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

    TextureHandle getCoverTexture(const std::string& rootDir, const GameEntry& entry);
    TextureHandle getHeroTexture(const std::string& rootDir, const GameEntry& entry);
    void invalidateGame(const std::string& gameId);
    void clearAll();
    TextureHandle uploadRGBA(const unsigned char* pixels, int32_t width, int32_t height);
    TextureHandle loadFromMemory(const unsigned char* bytes, uint64_t size);
    TextureHandle loadFromFile(const std::string& path);

    std::unordered_map<std::string, TextureHandle> covers;
    std::unordered_map<std::string, std::string> coverPaths;
    std::unordered_map<std::string, TextureHandle> heroes;
    std::unordered_map<std::string, std::string> heroPaths;

private:
    TextureHandle lookup(const std::string& rootDir, const std::string& id, const std::string& rel,
                         const std::string& hostPath,
                         std::unordered_map<std::string, TextureHandle>& handles,
                         std::unordered_map<std::string, std::string>& paths);
};

// Decodes an encoded image to 8-bit RGBA. Refuses images whose declared size
// exceeds kMaxImageSide or the GL maximum texture size (`maxSide`, 0 = no GL
// limit known). The caller frees the pixels with freeDecodedImage.
unsigned char* decodeImageRGBA(const unsigned char* bytes, size_t size, int maxSide, int& width,
                               int& height);
void freeDecodedImage(unsigned char* pixels);

}  // namespace ql

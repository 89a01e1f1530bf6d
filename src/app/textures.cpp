// Texture cache: decode once per entry and path, upload, keep until told.
#include "app/textures.h"

#include <SDL.h>
#include <SDL_opengl.h>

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

TextureManager::~TextureManager() { clearAll(); }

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

TextureHandle TextureManager::lookup(const std::string& rootDir, const std::string& id,
                                     const std::string& rel, const std::string& hostPath,
                                     std::unordered_map<std::string, TextureHandle>& handles,
                                     std::unordered_map<std::string, std::string>& paths) {
    std::string source;
    if (!rel.empty()) source = wideToUtf8(joinUtf8Path(rootDir, rel).wstring());
    else if (!hostPath.empty()) source = hostPath;
    else return {};

    auto pathIt = paths.find(id);
    auto handleIt = handles.find(id);
    const bool samePath = pathIt != paths.end() && pathIt->second == source;
    if (samePath && handleIt != handles.end()) return handleIt->second;
    if (!samePath && handleIt != handles.end() && handleIt->second.textureId != 0) {
        GLuint tex = handleIt->second.textureId;
        glDeleteTextures(1, &tex);
        handleIt->second = {};
    }
    TextureHandle handle = loadFromFile(source);
    paths[id] = source;
    handles[id] = handle;
    return handle;
}

TextureHandle TextureManager::getCoverTexture(const std::string& rootDir, const GameEntry& entry) {
    return lookup(rootDir, entry.id, entry.coverRel, entry.hostCoverPath, covers, coverPaths);
}

TextureHandle TextureManager::getHeroTexture(const std::string& rootDir, const GameEntry& entry) {
    return lookup(rootDir, entry.id, entry.heroRel, entry.hostHeroPath, heroes, heroPaths);
}

void TextureManager::invalidateGame(const std::string& gameId) {
    for (auto* maps : {&covers, &heroes}) {
        auto it = maps->find(gameId);
        if (it != maps->end()) {
            if (it->second.textureId != 0) {
                GLuint tex = it->second.textureId;
                glDeleteTextures(1, &tex);
            }
            maps->erase(it);
        }
    }
    coverPaths.erase(gameId);
    heroPaths.erase(gameId);
}

void TextureManager::clearAll() {
    for (auto* maps : {&covers, &heroes}) {
        for (auto& [id, handle] : *maps) {
            if (handle.textureId != 0) {
                GLuint tex = handle.textureId;
                glDeleteTextures(1, &tex);
            }
        }
        maps->clear();
    }
    coverPaths.clear();
    heroPaths.clear();
}

}  // namespace ql

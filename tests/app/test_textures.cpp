// The artwork texture cache against a real OpenGL context (a hidden SDL
// window under the test command's display).
#include <gtest/gtest.h>

#include <algorithm>

#include <SDL.h>
#include <SDL_opengl.h>

#include "app/textures.h"
#include "support/temp_dir.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBIW_WINDOWS_UTF8
#include "stb/stb_image_write.h"

namespace ql::test {
namespace {

class GlContext : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("textures", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        gl = SDL_GL_CreateContext(window);
        ASSERT_NE(gl, nullptr) << SDL_GetError();
        SDL_GL_MakeCurrent(window, gl);
    }
    void TearDown() override {
        if (gl) SDL_GL_DeleteContext(gl);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
    // A w x h PNG of one colour at root/rel.
    void writePng(const std::string& rel, int w, int h, unsigned char shade) {
        std::vector<unsigned char> px(size_t(w) * h * 3, shade);
        const std::string path = dir.sub(rel);
        makeDirs(path.substr(0, path.find_last_of("\\/")));
        ASSERT_TRUE(stbi_write_png(path.c_str(), w, h, 3, px.data(), w * 3));
    }
    static bool isTexture(uint32_t id) { return id != 0 && glIsTexture(id) == GL_TRUE; }

    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    TempDir dir;
};

// What the cache shows for the entry once every decode asked for has landed.
TextureHandle settledCover(TextureManager& tm, const std::string& root, const GameEntry& e) {
    tm.getCoverTexture(root, e);
    tm.finishPending();
    return tm.getCoverTexture(root, e);
}

TEST_F(GlContext, CoverCacheFollowsPathsAndInvalidation) {
    TextureManager tm;
    GameEntry e;
    e.id = "g1";

    // No art paths: empty, nothing cached or queued.
    EXPECT_EQ(tm.getCoverTexture(dir.str(), e).textureId, 0u);
    EXPECT_TRUE(tm.covers.empty());
    EXPECT_EQ(tm.pendingCount(), 0u);

    // A missing file is cached empty and not retried until invalidated.
    e.coverRel = "Covers/g1.png";
    EXPECT_EQ(settledCover(tm, dir.str(), e).textureId, 0u);
    EXPECT_EQ(tm.covers.size(), 1u);
    writePng("Covers/g1.png", 30, 45, 200);
    EXPECT_EQ(settledCover(tm, dir.str(), e).textureId, 0u);
    tm.invalidateGame("g1");
    const TextureHandle first = settledCover(tm, dir.str(), e);
    ASSERT_TRUE(isTexture(first.textureId));
    EXPECT_EQ(first.width, 30);
    EXPECT_EQ(first.height, 45);

    // Overwriting the same file shows the old texture until invalidated.
    writePng("Covers/g1.png", 60, 90, 10);
    EXPECT_EQ(settledCover(tm, dir.str(), e).width, 30);

    // Another path: the old texture is deleted and the new file loaded.
    writePng("Covers/other.png", 8, 8, 50);
    e.coverRel = "Covers/other.png";
    const TextureHandle second = settledCover(tm, dir.str(), e);
    EXPECT_EQ(second.width, 8);
    EXPECT_FALSE(isTexture(first.textureId) && first.textureId != second.textureId);

    // coverRel wins over hostCoverPath even when its file is missing.
    e.coverRel = "Covers/none.png";
    e.hostCoverPath = dir.sub("Covers/g1.png");
    EXPECT_EQ(settledCover(tm, dir.str(), e).textureId, 0u);
    e.coverRel.clear();
    EXPECT_EQ(settledCover(tm, dir.str(), e).width, 60);

    // Heroes are cached apart; clearAll deletes everything.
    writePng("Covers/Heroes/g1.png", 96, 31, 90);
    e.heroRel = "Covers/Heroes/g1.png";
    tm.getHeroTexture(dir.str(), e);
    tm.finishPending();
    const TextureHandle hero = tm.getHeroTexture(dir.str(), e);
    EXPECT_EQ(hero.width, 96);
    tm.clearAll();
    EXPECT_TRUE(tm.covers.empty() && tm.heroes.empty());
    EXPECT_FALSE(isTexture(hero.textureId));
    tm.getHeroTexture(dir.str(), e);
    tm.finishPending();
    EXPECT_EQ(tm.getHeroTexture(dir.str(), e).width, 96);
}

// Decodes run off the caller's thread: the placeholder (an empty handle)
// until the image is uploaded, uploads bounded per call, and a result that
// arrives for a path no longer asked for is dropped.
TEST_F(GlContext, CoversArriveFromTheDecodeWorkers) {
    TextureManager tm;
    std::vector<GameEntry> entries(6);
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].id = "e" + std::to_string(i);
        entries[i].coverRel = "Covers/e" + std::to_string(i) + ".png";
        writePng(entries[i].coverRel, 20 + int(i), 30, 100);
    }
    for (const auto& e : entries) EXPECT_EQ(tm.getCoverTexture(dir.str(), e).textureId, 0u) << e.id;
    EXPECT_GT(tm.pendingCount(), 0u);

    // With no time budget each call uploads one image, in the order decoded.
    std::vector<std::string> shownAfterEach;
    for (int guard = 0; guard < 2000 && tm.pendingCount() > 0; ++guard) {
        const int uploaded = tm.uploadDecoded(0.0);
        ASSERT_LE(uploaded, 1);
        if (uploaded == 0) SDL_Delay(1);
        size_t shown = 0;
        for (const auto& e : entries) shown += tm.covers[e.id].handle.textureId != 0;
        if (uploaded) shownAfterEach.push_back(std::to_string(shown));
    }
    EXPECT_EQ(shownAfterEach, (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(tm.getCoverTexture(dir.str(), entries[3]).width, 23);

    // Asked for, then its path changed before the upload: only the new file shows.
    GameEntry moved;
    moved.id = "moved";
    moved.coverRel = "Covers/e0.png";
    tm.getCoverTexture(dir.str(), moved);
    moved.coverRel = "Covers/e5.png";
    tm.getCoverTexture(dir.str(), moved);
    tm.finishPending();
    EXPECT_EQ(tm.getCoverTexture(dir.str(), moved).width, 25);

    // Invalidated while in flight: the late result is dropped, not shown.
    GameEntry dropped;
    dropped.id = "dropped";
    dropped.coverRel = "Covers/e1.png";
    tm.getCoverTexture(dir.str(), dropped);
    tm.invalidateGame("dropped");
    tm.finishPending();
    EXPECT_EQ(tm.covers.count("dropped"), 0u);
    EXPECT_EQ(tm.pendingCount(), 0u);
    EXPECT_EQ(tm.getCoverTexture(dir.str(), dropped).textureId, 0u);  // asked again: queued afresh
    tm.finishPending();
    EXPECT_EQ(tm.getCoverTexture(dir.str(), dropped).width, 21);

    // clearAll with decodes queued leaves nothing behind.
    for (const auto& e : entries) tm.invalidateGame(e.id);
    for (const auto& e : entries) tm.getCoverTexture(dir.str(), e);
    tm.clearAll();
    tm.finishPending();
    EXPECT_TRUE(tm.covers.empty());
    EXPECT_EQ(tm.pendingCount(), 0u);
}

// Art larger than the largest screen both ways is scaled down as it is
// decoded until it just covers that screen, its aspect kept; art that does
// not is shown at its own size.
TEST_F(GlContext, ArtLargerThanTheScreenIsScaledDownAsItIsDecoded) {
    SDL_Rect screen;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &screen), 0) << SDL_GetError();
    ASSERT_EQ(SDL_GetNumVideoDisplays(), 1);
    struct Case {
        int width, height;
        bool scaled;
    };
    const Case cases[] = {
        {screen.w * 2 + 10, screen.h * 2, true},
        {screen.w / 2, screen.h * 3, false},  // a tall strip is needed whole as a banner
        {screen.w / 3, screen.h / 3, false},
    };
    TextureManager tm;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        GameEntry e;
        e.id = "big" + std::to_string(c.width);
        e.coverRel = "Covers/" + e.id + ".png";
        writePng(e.coverRel, c.width, c.height, 77);
        const TextureHandle t = settledCover(tm, dir.str(), e);
        ASSERT_TRUE(isTexture(t.textureId));
        if (!c.scaled) {
            EXPECT_EQ(t.width, c.width);
            EXPECT_EQ(t.height, c.height);
            continue;
        }
        EXPECT_LT(t.width, c.width);
        EXPECT_GE(t.width, screen.w);
        EXPECT_GE(t.height, screen.h);
        EXPECT_TRUE(t.width <= screen.w + 1 || t.height <= screen.h + 1);
        EXPECT_NEAR(double(t.width) / t.height, double(c.width) / c.height, 0.01);
    }
}

// Decoded art waiting for its upload never holds more than the bound: with
// room for three images, six decode one after another as uploads free room.
TEST_F(GlContext, DecodedArtWaitingForUploadStaysWithinItsBytes) {
    constexpr int kSide = 256;
    constexpr size_t kImageBytes = size_t(kSide) * kSide * 4;
    TextureManager tm(3 * kImageBytes);
    std::vector<GameEntry> entries(6);
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].id = "m" + std::to_string(i);
        entries[i].coverRel = "Covers/m" + std::to_string(i) + ".png";
        writePng(entries[i].coverRel, kSide, kSide, 30);
    }
    for (const auto& e : entries) tm.getCoverTexture(dir.str(), e);
    size_t most = 0;
    for (int guard = 0; guard < 4000 && tm.pendingCount() > 0; ++guard) {
        SDL_Delay(2);  // the decoders run ahead while nothing is uploaded
        most = std::max(most, tm.decodedBytesHeld());
        tm.uploadDecoded(0.0);
    }
    EXPECT_EQ(tm.pendingCount(), 0u);
    EXPECT_LE(most, 3 * kImageBytes);
    EXPECT_GT(most, 0u);
    EXPECT_EQ(tm.decodedBytesHeld(), 0u);
    for (const auto& e : entries) EXPECT_EQ(tm.getCoverTexture(dir.str(), e).width, kSide) << e.id;
}

TEST_F(GlContext, DecodingThroughUnicodePathsAndSizeLimits) {
    TextureManager tm;
    GameEntry e;
    e.id = "u";
    e.coverRel = "Covers/\xC3\x9C" "ber K\xC3\xB6nig \xE2\x80\x94 \xE5\xA4\xA9.png";
    writePng(e.coverRel, 12, 10, 128);
    EXPECT_EQ(settledCover(tm, dir.str(), e).width, 12);

    // A file whose header declares more than 8192 pixels a side is refused.
    writePng("Covers/wide.png", 8193, 1, 0);
    e.id = "wide";
    e.coverRel = "Covers/wide.png";
    EXPECT_EQ(settledCover(tm, dir.str(), e).textureId, 0u);
    writePng("Covers/edge.png", 8192, 1, 0);
    e.id = "edge";
    e.coverRel = "Covers/edge.png";
    EXPECT_EQ(settledCover(tm, dir.str(), e).width, 8192);

    // Garbage decodes to nothing; invalid uploads make no texture.
    writeFile(dir.sub("Covers/junk.png"), "not an image");
    e.id = "junk";
    e.coverRel = "Covers/junk.png";
    EXPECT_EQ(settledCover(tm, dir.str(), e).textureId, 0u);
    const unsigned char px[4] = {1, 2, 3, 4};
    EXPECT_EQ(tm.uploadRGBA(px, 0, 1).textureId, 0u);
    const TextureHandle one = tm.uploadRGBA(px, 1, 1);
    EXPECT_TRUE(isTexture(one.textureId));
    GLuint t = one.textureId;
    glDeleteTextures(1, &t);
}

}  // namespace
}  // namespace ql::test

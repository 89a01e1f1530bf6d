// Draws Lumaro's icon, Steam artwork and setup banner from vector shapes.
// Run by the build; writes every file into the current folder. The output
// depends on nothing but this code, so every build draws the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb/stb_image_write.h"

namespace {

// ---------------------------------------------------------------- colours

struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;
};

Rgba rgb(float r, float g, float b, float a = 1) { return {r, g, b, a}; }

Rgba mix(Rgba x, Rgba y, float t) {
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

Rgba withAlpha(Rgba c, float a) {
  c.a = a;
  return c;
}

// The launcher's default (green) theme.
const Rgba kAccent = rgb(0.184f, 0.62f, 0.267f);
const Rgba kAccentBright = rgb(0.22f, 0.706f, 0.31f);
const Rgba kAccentDark = rgb(0.145f, 0.51f, 0.215f);
const Rgba kAccentLight = rgb(0.26f, 0.8f, 0.38f);
const Rgba kWindowBg = rgb(0.118f, 0.125f, 0.145f);
const Rgba kPanelBg = rgb(0.149f, 0.157f, 0.18f);
const Rgba kCardBg = rgb(0.165f, 0.176f, 0.204f);
const Rgba kText = rgb(0.95f, 0.96f, 0.97f);

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
float smooth(float e0, float e1, float x) {
  float t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// ---------------------------------------------------------------- canvas

// Premultiplied floating-point RGBA.
struct Canvas {
  int w, h;
  std::vector<float> px;
  Canvas(int width, int height) : w(width), h(height), px(size_t(width) * height * 4, 0.f) {}

  void blend(int x, int y, Rgba c, float coverage) {
    float a = clamp01(c.a * coverage);
    if (a <= 0) return;
    float* d = &px[(size_t(y) * w + x) * 4];
    d[0] = c.r * a + d[0] * (1 - a);
    d[1] = c.g * a + d[1] * (1 - a);
    d[2] = c.b * a + d[2] * (1 - a);
    d[3] = a + d[3] * (1 - a);
  }
};

struct Box {
  float x0, y0, x1, y1;
};

// Paints `paint(x, y)` wherever the signed distance `dist(x, y)` (in pixels,
// negative inside) is below zero, with one pixel of anti-aliasing. `grow`
// widens the soft edge (for glows and shadows).
template <class Dist, class Paint>
void fill(Canvas& c, Box box, Dist dist, Paint paint, float grow = 0.f) {
  int x0 = std::max(0, int(std::floor(box.x0 - 2 - grow)));
  int y0 = std::max(0, int(std::floor(box.y0 - 2 - grow)));
  int x1 = std::min(c.w, int(std::ceil(box.x1 + 2 + grow)));
  int y1 = std::min(c.h, int(std::ceil(box.y1 + 2 + grow)));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      float px = x + 0.5f, py = y + 0.5f;
      float d = dist(px, py);
      float cov = grow > 0 ? 1.f - smooth(-grow, grow, d) : clamp01(0.5f - d);
      if (cov > 0) c.blend(x, y, paint(px, py), cov);
    }
}

Box fullBox(const Canvas& c) { return {0, 0, float(c.w), float(c.h)}; }

// Tiny deterministic hash noise, to dither gradients against banding.
float hashNoise(int x, int y) {
  uint32_t n = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
  n = (n ^ (n >> 13)) * 1274126177u;
  n ^= n >> 16;
  return (n & 0xffff) / 65535.f - 0.5f;
}

// `dither` adds half a step of noise, which keeps wide dark gradients from
// banding; the small flat icons go without it and compress better.
std::vector<unsigned char> toRgba8(const Canvas& c, bool dither = true) {
  std::vector<unsigned char> out(size_t(c.w) * c.h * 4);
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      const float* s = &c.px[(size_t(y) * c.w + x) * 4];
      unsigned char* d = &out[(size_t(y) * c.w + x) * 4];
      float a = s[3];
      float noise = dither ? hashNoise(x, y) / 255.f : 0.f;
      for (int k = 0; k < 3; ++k) {
        float v = a > 0 ? s[k] / a : 0.f;
        d[k] = (unsigned char)std::lround(clamp01(v + noise) * 255.f);
      }
      d[3] = (unsigned char)std::lround(clamp01(a) * 255.f);
    }
  return out;
}

// ---------------------------------------------------------------- shapes

struct V2 {
  float x, y;
};
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator*(V2 a, float s) { return {a.x * s, a.y * s}; }
float dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
float len(V2 a) { return std::sqrt(dot(a, a)); }

float sdCircle(V2 p, V2 c, float r) { return len(p - c) - r; }

float sdCapsule(V2 p, V2 a, V2 b, float r) {
  V2 pa = p - a, ba = b - a;
  float t = std::clamp(dot(pa, ba) / std::max(dot(ba, ba), 1e-9f), 0.f, 1.f);
  return len(pa - ba * t) - r;
}

float sdRoundBox(V2 p, V2 c, V2 half, float r) {
  V2 q = {std::fabs(p.x - c.x) - half.x + r, std::fabs(p.y - c.y) - half.y + r};
  V2 m = {std::max(q.x, 0.f), std::max(q.y, 0.f)};
  return len(m) + std::min(std::max(q.x, q.y), 0.f) - r;
}

// Stroke along a circular arc from angle a0 to a1 (radians, counter-clockwise
// in a y-up space), with round ends of radius r.
float sdArc(V2 p, V2 c, float radius, float a0, float a1, float r) {
  V2 d = p - c;
  float ang = std::atan2(d.y, d.x);
  const float tau = 6.28318530718f;
  float rel = std::fmod(ang - a0, tau);
  if (rel < 0) rel += tau;
  if (rel <= a1 - a0) return std::fabs(len(d) - radius) - r;
  V2 e0 = c + V2{std::cos(a0), std::sin(a0)} * radius;
  V2 e1 = c + V2{std::cos(a1), std::sin(a1)} * radius;
  return std::min(len(p - e0), len(p - e1)) - r;
}

float smin(float a, float b, float k) {
  float h = clamp01(0.5f + 0.5f * (b - a) / k);
  return b + (a - b) * h - k * h * (1 - h);
}

// ---------------------------------------------------------------- emblem

// The emblem lives in a unit space from -1 to 1 (y down): a rounded tile in
// the accent greens carrying a white gamepad.
float emblemTile(V2 p) { return sdRoundBox(p, {0, 0}, {0.94f, 0.94f}, 0.44f); }

float padBody(V2 p) {
  float body = sdRoundBox(p, {0, -0.08f}, {0.54f, 0.25f}, 0.24f);
  float left = sdCapsule(p, {-0.38f, -0.02f}, {-0.52f, 0.33f}, 0.215f);
  float right = sdCapsule(p, {0.38f, -0.02f}, {0.52f, 0.33f}, 0.215f);
  return smin(smin(body, left, 0.14f), right, 0.14f);
}

// Cut-outs of the pad: d-pad, four face buttons and a centre light. `bold`
// thickens them so they survive at small icon sizes.
float padCuts(V2 p, float bold) {
  V2 dc = {-0.34f, -0.06f};
  float arm = 0.155f, thick = 0.052f * bold;
  float dpad = std::min(sdRoundBox(p, dc, {arm, thick}, thick * 0.6f), sdRoundBox(p, dc, {thick, arm}, thick * 0.6f));
  V2 bc = {0.34f, -0.06f};
  float o = 0.115f, br = 0.05f * bold;
  float buttons = std::min(std::min(sdCircle(p, bc + V2{0, -o}, br), sdCircle(p, bc + V2{0, o}, br)),
                           std::min(sdCircle(p, bc + V2{-o, 0}, br), sdCircle(p, bc + V2{o, 0}, br)));
  return std::min(dpad, buttons);
}

float padShape(V2 p, float bold) { return std::max(padBody(p), -padCuts(p, bold)); }

float centreLight(V2 p) { return sdRoundBox(p, {0, -0.2f}, {0.075f, 0.026f}, 0.026f); }

// Draws the emblem with its centre at (cx, cy) and `size` pixels across.
void drawEmblem(Canvas& c, float cx, float cy, float size, bool drawShadow = true) {
  float s = size / 2.f;  // pixels per unit
  auto local = [&](float x, float y) { return V2{(x - cx) / s, (y - cy) / s}; };
  Box box = {cx - s, cy - s, cx + s, cy + s};
  float bold = size < 40 ? 1.5f : (size < 70 ? 1.2f : 1.f);

  if (drawShadow && size >= 64) {
    // Soft shadow under the tile.
    float blur = size * 0.05f;
    Box sb = {box.x0, box.y0 + blur, box.x1, box.y1 + blur * 2};
    fill(
        c, sb, [&](float x, float y) { return emblemTile(local(x, y - size * 0.03f)) * s; },
        [&](float, float) { return rgb(0, 0, 0, 0.45f); }, blur);
  }

  // Tile: a diagonal gradient from the bright to the dark accent, with a
  // soft light in the upper left.
  fill(
      c, box, [&](float x, float y) { return emblemTile(local(x, y)) * s; },
      [&](float x, float y) {
        V2 p = local(x, y);
        float t = clamp01((p.x * 0.35f + p.y + 1.f) / 2.f);
        Rgba col = mix(kAccentBright, kAccentDark, t);
        float glow = 1.f - clamp01(len(p - V2{-0.45f, -0.6f}) / 1.3f);
        return mix(col, kAccentLight, glow * glow * 0.55f);
      });
  // A thin lighter rim along the tile's edge.
  if (size >= 48) {
    float rim = std::max(1.f, size / 160.f);
    fill(
        c, box,
        [&](float x, float y) {
          float d = emblemTile(local(x, y)) * s;
          return std::max(d, -(d + rim));
        },
        [&](float x, float y) {
          V2 p = local(x, y);
          return rgb(1, 1, 1, 0.22f * clamp01(0.6f - p.y * 0.6f));
        });
  }

  // Pad shadow, then the pad itself.
  float padShift = size * 0.025f;
  fill(
      c, box, [&](float x, float y) { return padBody(local(x, y - padShift)) * s; },
      [&](float, float) { return rgb(0.02f, 0.16f, 0.06f, 0.35f); }, std::max(1.f, size * 0.03f));
  fill(
      c, box, [&](float x, float y) { return padShape(local(x, y), bold) * s; },
      [&](float x, float y) {
        V2 p = local(x, y);
        return mix(rgb(1, 1, 1), rgb(0.86f, 0.93f, 0.88f), clamp01((p.y + 0.3f) / 0.7f));
      });
  if (size >= 48)
    fill(
        c, box, [&](float x, float y) { return centreLight(local(x, y)) * s; },
        [&](float, float) { return kAccentLight; });
}

// ---------------------------------------------------------------- lettering

// "Lumaro" drawn as round-ended strokes of a geometric sans. Glyph space is
// y up, baseline 0, x-height kX, cap height 1.
const float kX = 0.74f;
const float kStroke = 0.17f;
const float kHalf = kStroke / 2;
const float kGap = 0.1f;  // between the outer edges of neighbouring letters

struct Glyph {
  float width;  // outer width
  float (*dist)(V2 p);
};

const float kPi = 3.14159265359f;

float glyphL(V2 p) {
  return std::min(sdCapsule(p, {kHalf, kHalf}, {kHalf, 1 - kHalf}, kHalf),
                  sdCapsule(p, {kHalf, kHalf}, {0.56f - kHalf, kHalf}, kHalf));
}

// A bowl: full circle of outer diameter kX, left edge at x0.
float bowl(V2 p, float x0) {
  float r = kX / 2 - kHalf;
  return std::fabs(len(p - V2{x0 + kX / 2, kX / 2}) - r) - kHalf;
}

float glyphU(V2 p) {
  float w = 0.64f;  // outer width
  float r = (w - kStroke) / 2;
  V2 c = {w / 2, kHalf + r};
  float left = sdCapsule(p, {kHalf, c.y}, {kHalf, kX - kHalf}, kHalf);
  float right = sdCapsule(p, {w - kHalf, kHalf}, {w - kHalf, kX - kHalf}, kHalf);
  float arc = sdArc(p, c, r, kPi, 2 * kPi, kHalf);
  return std::min(std::min(left, right), arc);
}

float glyphM(V2 p) {
  float w = 1.02f;
  float span = (w - kStroke) / 2;  // centre distance between stems
  float r = span / 2;
  float cy = kX - kHalf - r;
  float s0 = kHalf, s1 = kHalf + span, s2 = kHalf + 2 * span;
  float d = sdCapsule(p, {s0, kHalf}, {s0, kX - kHalf}, kHalf);
  d = std::min(d, sdCapsule(p, {s1, kHalf}, {s1, cy}, kHalf));
  d = std::min(d, sdCapsule(p, {s2, kHalf}, {s2, cy}, kHalf));
  d = std::min(d, sdArc(p, {s0 + r, cy}, r, 0, kPi, kHalf));
  d = std::min(d, sdArc(p, {s1 + r, cy}, r, 0, kPi, kHalf));
  return d;
}

float glyphA(V2 p) {
  float stemX = kX - kHalf;
  return std::min(bowl(p, 0), sdCapsule(p, {stemX, kHalf}, {stemX, kX - kHalf}, kHalf));
}

float glyphR(V2 p) {
  float r = 0.3f;
  V2 c = {kHalf + r, kX - kHalf - r};
  float stem = sdCapsule(p, {kHalf, kHalf}, {kHalf, kX - kHalf}, kHalf);
  float shoulder = sdArc(p, c, r, kPi * 0.36f, kPi, kHalf);
  return std::min(stem, shoulder);
}

float glyphO(V2 p) { return bowl(p, 0); }

const Glyph kWord[] = {
    {0.56f, glyphL}, {0.64f, glyphU}, {1.02f, glyphM}, {kX, glyphA}, {0.52f, glyphR}, {kX, glyphO},
};

float wordWidthUnits() {
  float w = 0;
  for (const Glyph& g : kWord) w += g.width + kGap;
  return w - kGap;
}

float wordDist(V2 p) {
  float d = 1e9f, x = 0;
  for (const Glyph& g : kWord) {
    if (p.x > x - 0.5f && p.x < x + g.width + 0.5f) d = std::min(d, g.dist({p.x - x, p.y}));
    x += g.width + kGap;
  }
  return d;
}

// Width in pixels of the word at a cap height of `cap` pixels.
float wordWidth(float cap) { return wordWidthUnits() * cap; }

// Draws the word with its left edge at x and its baseline at y.
void drawWord(Canvas& c, float x, float y, float cap, Rgba top, Rgba bottom, bool shadow) {
  auto local = [&](float px, float py) { return V2{(px - x) / cap, (y - py) / cap}; };
  Box box = {x, y - cap, x + wordWidth(cap), y};
  if (shadow) {
    float blur = cap * 0.06f;
    fill(
        c, {box.x0, box.y0, box.x1, box.y1 + blur * 2},
        [&](float px, float py) { return wordDist(local(px, py - cap * 0.04f)) * cap; },
        [&](float, float) { return rgb(0, 0, 0, 0.5f); }, blur);
  }
  fill(
      c, box, [&](float px, float py) { return wordDist(local(px, py)) * cap; },
      [&](float px, float py) { return mix(top, bottom, clamp01(1 - local(px, py).y)); });
}

// Emblem and word side by side, centred on (cx, cy); `cap` is the cap height.
const float kLockupEmblem = 1.55f, kLockupGap = 0.38f;

float lockupLeft(float cx, float cap) { return cx - (cap * (kLockupEmblem + kLockupGap) + wordWidth(cap)) / 2; }
float lockupEmblemX(float cx, float cap) { return lockupLeft(cx, cap) + cap * kLockupEmblem / 2; }

void drawLockup(Canvas& c, float cx, float cy, float cap, bool shadow) {
  float emblem = cap * kLockupEmblem;
  float gap = cap * kLockupGap;
  float x = lockupLeft(cx, cap);
  drawEmblem(c, x + emblem / 2, cy, emblem, shadow);
  drawWord(c, x + emblem + gap, cy + cap / 2, cap, kText, rgb(0.82f, 0.86f, 0.88f), shadow);
}

// Emblem above the word, centred on cx; `top` is the emblem's top edge.
void drawStackedLockup(Canvas& c, float cx, float top, float emblem, float cap) {
  drawEmblem(c, cx, top + emblem / 2, emblem);
  float baseline = top + emblem + cap * 0.55f + cap;
  drawWord(c, cx - wordWidth(cap) / 2, baseline, cap, kText, rgb(0.82f, 0.86f, 0.88f), true);
}

// ---------------------------------------------------------------- backdrops

// The dark theme background with a green glow around (gx, gy), a fine dot
// grid fading out from it and faint rings echoing the emblem.
void drawBackdrop(Canvas& c, float gx, float gy, float glowRadius) {
  float diag = std::sqrt(float(c.w) * c.w + float(c.h) * c.h);
  float spacing = std::max(14.f, diag / 90.f);
  fill(
      c, fullBox(c), [](float, float) { return -100.f; },
      [&](float x, float y) {
        float v = y / c.h;
        Rgba col = mix(kPanelBg, rgb(0.07f, 0.075f, 0.088f), v);
        float g = 1.f - clamp01(len(V2{x - gx, y - gy}) / glowRadius);
        col = mix(col, kAccentDark, g * g * 0.55f);
        // Dot grid.
        float fx = std::fmod(x, spacing) - spacing / 2, fy = std::fmod(y, spacing) - spacing / 2;
        float dot = clamp01(1.6f - std::sqrt(fx * fx + fy * fy));
        float fade = clamp01(1.2f - len(V2{x - gx, y - gy}) / (glowRadius * 1.4f));
        col = mix(col, kAccentLight, dot * fade * 0.16f);
        col.a = 1;
        return col;
      });
  // Concentric rings around the glow centre.
  for (int i = 0; i < 3; ++i) {
    float radius = glowRadius * (0.42f + 0.26f * i);
    float width = std::max(1.5f, diag / 900.f);
    fill(
        c, fullBox(c), [&](float x, float y) { return std::fabs(len(V2{x - gx, y - gy}) - radius) - width / 2; },
        [&](float, float) { return withAlpha(kAccentLight, 0.10f - 0.025f * i); });
  }
  // A vignette towards the edges.
  fill(
      c, fullBox(c), [](float, float) { return -100.f; },
      [&](float x, float y) {
        float dx = (x / c.w - 0.5f) * 2, dy = (y / c.h - 0.5f) * 2;
        float v = smooth(0.6f, 1.5f, std::sqrt(dx * dx + dy * dy));
        return rgb(0.02f, 0.02f, 0.025f, v * 0.6f);
      });
}

// A thin accent band along the bottom edge.
void drawAccentBand(Canvas& c, float height) {
  fill(
      c, {0, c.h - height, float(c.w), float(c.h)},
      [&](float, float y) { return (c.h - height) - y; },
      [&](float x, float) { return mix(kAccentDark, kAccentLight, smooth(0.f, 1.f, x / c.w)); });
}

// ---------------------------------------------------------------- files

bool writeFile(const std::string& name, const void* data, size_t size) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  ok = std::fclose(f) == 0 && ok;
  if (!ok) std::fprintf(stderr, "artgen: cannot write %s\n", name.c_str());
  return ok;
}

void appendBytes(std::vector<unsigned char>* out, void* data, int size) {
  auto* b = static_cast<unsigned char*>(data);
  out->insert(out->end(), b, b + size);
}

std::vector<unsigned char> encodePng(const Canvas& c, bool dither = true) {
  std::vector<unsigned char> rgba = toRgba8(c, dither);
  std::vector<unsigned char> png;
  stbi_write_png_to_func([](void* ctx, void* data, int size) { appendBytes(static_cast<std::vector<unsigned char>*>(ctx), data, size); },
                         &png, c.w, c.h, 4, rgba.data(), c.w * 4);
  return png;
}

bool writePng(const std::string& name, const Canvas& c) {
  std::vector<unsigned char> png = encodePng(c);
  return !png.empty() && writeFile(name, png.data(), png.size());
}

void put16(std::vector<unsigned char>& b, uint32_t v) {
  b.push_back(v & 0xff);
  b.push_back((v >> 8) & 0xff);
}
void put32(std::vector<unsigned char>& b, uint32_t v) {
  put16(b, v & 0xffff);
  put16(b, v >> 16);
}

// 24-bit bottom-up BMP with a BITMAPINFOHEADER, over an opaque canvas.
bool writeBmp24(const std::string& name, const Canvas& c) {
  std::vector<unsigned char> rgba = toRgba8(c);
  uint32_t stride = (uint32_t(c.w) * 3 + 3) & ~3u;
  uint32_t imageSize = stride * c.h;
  std::vector<unsigned char> b;
  b.push_back('B');
  b.push_back('M');
  put32(b, 14 + 40 + imageSize);
  put32(b, 0);
  put32(b, 14 + 40);
  put32(b, 40);
  put32(b, c.w);
  put32(b, c.h);
  put16(b, 1);
  put16(b, 24);
  put32(b, 0);  // BI_RGB
  put32(b, imageSize);
  put32(b, 2835);
  put32(b, 2835);
  put32(b, 0);
  put32(b, 0);
  for (int y = c.h - 1; y >= 0; --y) {
    size_t rowStart = b.size();
    for (int x = 0; x < c.w; ++x) {
      const unsigned char* p = &rgba[(size_t(y) * c.w + x) * 4];
      b.push_back(p[2]);
      b.push_back(p[1]);
      b.push_back(p[0]);
    }
    while (b.size() - rowStart < stride) b.push_back(0);
  }
  return writeFile(name, b.data(), b.size());
}

// One ICO image as a 32-bit DIB with its AND mask.
std::vector<unsigned char> icoDib(const Canvas& c) {
  std::vector<unsigned char> rgba = toRgba8(c, false);
  std::vector<unsigned char> b;
  uint32_t maskStride = ((uint32_t(c.w) + 31) / 32) * 4;
  put32(b, 40);
  put32(b, c.w);
  put32(b, c.h * 2);
  put16(b, 1);
  put16(b, 32);
  put32(b, 0);
  put32(b, uint32_t(c.w) * c.h * 4 + maskStride * c.h);
  put32(b, 0);
  put32(b, 0);
  put32(b, 0);
  put32(b, 0);
  for (int y = c.h - 1; y >= 0; --y)
    for (int x = 0; x < c.w; ++x) {
      const unsigned char* p = &rgba[(size_t(y) * c.w + x) * 4];
      b.push_back(p[2]);
      b.push_back(p[1]);
      b.push_back(p[0]);
      b.push_back(p[3]);
    }
  for (int y = c.h - 1; y >= 0; --y) {
    std::vector<unsigned char> row(maskStride, 0);
    for (int x = 0; x < c.w; ++x)
      if (rgba[(size_t(y) * c.w + x) * 4 + 3] == 0) row[x / 8] |= 0x80 >> (x % 8);
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

Canvas iconCanvas(int size) {
  Canvas c(size, size);
  float inset = size >= 64 ? size * 0.06f : 0.f;
  drawEmblem(c, size / 2.f, size / 2.f - (size >= 64 ? size * 0.01f : 0.f), size - 2 * inset);
  return c;
}

bool writeIco(const std::string& name) {
  const int sizes[] = {16, 32, 48, 256};
  std::vector<std::vector<unsigned char>> images;
  for (int s : sizes) images.push_back(s == 256 ? encodePng(iconCanvas(s), false) : icoDib(iconCanvas(s)));
  std::vector<unsigned char> b;
  put16(b, 0);
  put16(b, 1);
  put16(b, 4);
  uint32_t offset = 6 + 16 * 4;
  for (int i = 0; i < 4; ++i) {
    b.push_back(sizes[i] >= 256 ? 0 : sizes[i]);
    b.push_back(sizes[i] >= 256 ? 0 : sizes[i]);
    b.push_back(0);
    b.push_back(0);
    put16(b, 1);
    put16(b, 32);
    put32(b, images[i].size());
    put32(b, offset);
    offset += images[i].size();
  }
  for (auto& img : images) b.insert(b.end(), img.begin(), img.end());
  return writeFile(name, b.data(), b.size());
}

bool writeHeader(const std::string& name, const std::vector<unsigned char>& png) {
  std::string s = "// Generated by tools/artgen: the launcher icon as PNG.\n#pragma once\n\n";
  s += "static const unsigned char QL_ICON_PNG_DATA[] = {";
  char buf[8];
  for (size_t i = 0; i < png.size(); ++i) {
    if (i % 16 == 0) s += "\n ";
    std::snprintf(buf, sizeof buf, " 0x%02x,", png[i]);
    s += buf;
  }
  s += "\n};\nstatic const unsigned int QL_ICON_PNG_SIZE = " + std::to_string(png.size()) + ";\n";
  return writeFile(name, s.data(), s.size());
}

// ---------------------------------------------------------------- artwork

Canvas steamGrid() {
  Canvas c(600, 900);
  drawBackdrop(c, 300, 375, 520);
  drawStackedLockup(c, 300, 250, 250, 80);
  drawAccentBand(c, 10);
  return c;
}

Canvas steamHero() {
  Canvas c(1920, 620);
  drawBackdrop(c, 1400, 300, 900);
  // A large emblem to the right; Steam lays the logo over the left side.
  drawEmblem(c, 1400, 300, 360);
  return c;
}

Canvas steamLogo() {
  Canvas c(1280, 720);
  drawLockup(c, 640, 360, 150, true);
  return c;
}

Canvas wideBanner() {
  Canvas c(920, 430);
  drawBackdrop(c, lockupEmblemX(460, 104), 215, 520);
  drawLockup(c, 460, 215, 104, true);
  drawAccentBand(c, 6);
  return c;
}

Canvas setupBanner() {
  Canvas c(1160, 300);
  drawBackdrop(c, lockupEmblemX(580, 104), 150, 640);
  drawLockup(c, 580, 150, 104, true);
  drawAccentBand(c, 6);
  return c;
}

}  // namespace

int main() {
  bool ok = true;
  Canvas icon = iconCanvas(256);
  std::vector<unsigned char> iconPng = encodePng(icon, false);
  ok = !iconPng.empty() && writeFile("lumaro-icon.png", iconPng.data(), iconPng.size()) && ok;
  ok = writeHeader("lumaro_icon_png.h", iconPng) && ok;
  ok = writeIco("lumaro.ico") && ok;
  ok = writePng("lumaro-steam-grid.png", steamGrid()) && ok;
  ok = writePng("lumaro-steam-hero.png", steamHero()) && ok;
  ok = writePng("lumaro-steam-logo.png", steamLogo()) && ok;
  ok = writePng("lumaro-steam-wide-banner.png", wideBanner()) && ok;
  ok = writeBmp24("setup-banner.bmp", setupBanner()) && ok;
  return ok ? 0 : 1;
}

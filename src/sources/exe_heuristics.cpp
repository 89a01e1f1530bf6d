// Executable ranking, display titles, cover lookup and the Linux home rule.
//
//   --- Names and tables ---
//   --- Executable search and scoring ---
//   --- Titles ---
//   --- Cover art ---
//   --- Home folder ---

#include "sources/exe_heuristics.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <filesystem>
#include <system_error>

#include "library/fs_path.h"
#include "library/records.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "sources/scanner.h"

namespace ql {

// --- Names and tables ---

const std::array<const char*, 4> coverExtensions = {".png", ".jpg", ".jpeg", ".bmp"};

namespace {

const char* const kArtNames[] = {"cover", "poster", "boxart", "banner", "folder", "art"};

const char* const kSkippedFolderNames[] = {"redist", "directx", "__macosx", "vcredist",
                                           "_commonredist"};

const char* const badTokens[] = {
    "unins",        "uninst",     "uninstall",    "setup",         "install",
    "vcredist",     "vc_redist",  "dxsetup",      "directx",       "redist",
    "prereq",       "crashhandler", "crashpad",   "crashreporter", "unitycrashhandler",
    "bugsplat",     "cefsubprocess", "helper",    "updater",       "dotnet",
    "physx",        "oalinst",    "openal",       "easyanticheat_setup", "battleye",
    "config",       "settings",   "editor",       "modtool",       "server",
    "dedicated",    "report",     "diag",         "benchmark",     "7z",
    "7za",          "rar",        "zip",          "python",        "node",
    "vcruntime",    "webhelper",  "qtwebengine",  "createdump",    "bsdtar"};

const char* const bonusMarkers[] = {"recompiled", "win64-shipping", "shipping", "revc", "re3", "gta"};

const char* const folderStopWords[] = {"the", "game", "ultra", "windows", "edition"};

constexpr size_t kMaxVisitedEntries = 1500;
constexpr int kMaxCandidateDepth = 3;  // depth 0 = directly in the game folder


std::string fileNameOf(const std::string& path) {
    size_t p = path.find_last_of("/\\");
    return p == std::string::npos ? path : path.substr(p + 1);
}

// Extension with its dot, as std::filesystem sees it (".bashrc" has none).
std::string extensionOf(const std::string& path) {
    std::string name = fileNameOf(path);
    if (name == "." || name == "..") return "";
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    return name.substr(dot);
}

std::string stemOf(const std::string& name) {
    std::string ext = extensionOf(name);
    return name.substr(0, name.size() - ext.size());
}

bool contains(const std::string& hay, const char* needle) {
    return hay.find(needle) != std::string::npos;
}

bool existsFollow(const std::string& path) { return pathExistsFollow(path); }

}  // namespace

bool isSkippedFolderName(const std::string& name) {
    std::string lower = asciiLower(name);
    for (const char* s : kSkippedFolderNames)
        if (lower == s) return true;
    return false;
}

bool isExecutableCandidate(const std::string& path) {
    return asciiLower(extensionOf(path)) == ".exe";
}

// --- Executable search and scoring ---

namespace {

// relPath uses '/' separators.
int32_t scoreCandidate(const std::string& relPath, const std::string& fileName, bool sizeKnown,
                       uint64_t size, const std::string& folderName) {
    int depth = 0;
    {
        size_t lastSep = relPath.rfind('/');
        std::string parent = lastSep == std::string::npos ? "" : relPath.substr(0, lastSep);
        size_t start = 0;
        while (start <= parent.size() && !parent.empty()) {
            size_t end = parent.find('/', start);
            if (end == std::string::npos) end = parent.size();
            std::string part = parent.substr(start, end - start);
            if (!part.empty() && part != ".") ++depth;
            start = end + 1;
        }
    }
    int32_t score = 100 - 35 * depth;

    std::string name = asciiLower(fileName);
    std::string relText = asciiLower(relPath);
    for (const char* bad : badTokens)
        if (contains(name, bad) || contains(relText, bad)) score -= 180;

    std::string stem = asciiLower(stemOf(fileName));
    for (const char* marker : bonusMarkers) {
        if (contains(stem, marker)) {
            score += 45;
            break;
        }
    }

    std::string folder = asciiLower(folderName);
    size_t i = 0;
    while (i < folder.size()) {
        auto isWordChar = [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        };
        if (!isWordChar(folder[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < folder.size() && isWordChar(folder[j])) ++j;
        std::string word = folder.substr(i, j - i);
        i = j;
        if (word.size() < 3) continue;
        bool stop = false;
        for (const char* s : folderStopWords)
            if (word == s) stop = true;
        if (!stop && stem.find(word) != std::string::npos) score += 40;
    }

    if (sizeKnown) {
        if (size >= 2097152) score += 25;
        else if (size >= 524288) score += 12;
        else if (size < 102400) score -= 20;
    }
    return score;
}

std::string withForwardSlashes(std::string s) { return toForwardSlashes(std::move(s)); }

// Size of what a file link points to (the walk reports links without size).
bool linkedFileSize(const std::string& path, uint64_t& size) {
    std::error_code ec;
    auto n = std::filesystem::file_size(pathFromUtf8(path), ec);
    if (ec) return false;
    size = static_cast<uint64_t>(n);
    return true;
}

}  // namespace

namespace {

// What a walk looked at, enough to tell later whether its answer still holds.
struct WalkFootprint {
    std::vector<std::string> dirs;  // folders whose listing the walk read
    std::vector<std::pair<std::string, uint64_t>> candidates;  // full path, size
    bool truncated = false;
};

std::vector<std::string> searchGameDir(const std::string& gameFolder, const std::string& folderName,
                                       WalkFootprint* footprint) {
    struct ScoredExe {
        std::string path;
        int32_t score;
    };
    std::vector<ScoredExe> found;
    if (footprint) footprint->dirs.push_back(gameFolder);

    WalkOptions opts;
    opts.maxDepth = kMaxCandidateDepth;
    opts.maxEntries = kMaxVisitedEntries;
    opts.detectFileLinks = false;  // a linked .exe is as launchable as a plain one
    bool truncated = false;
    walkTreeNoFollow(gameFolder, opts, [&](const FsEntry& e) {
        if (e.kind == FsEntryKind::Dir) {
            if (isSkippedFolderName(e.name)) return WalkAction::SkipDir;
            if (footprint && e.depth < kMaxCandidateDepth) footprint->dirs.push_back(e.path);
            return WalkAction::Continue;
        }
        if (!isExecutableCandidate(e.name)) return WalkAction::Continue;
        bool sizeKnown = true;
        uint64_t size = e.size;
        if (e.kind == FsEntryKind::Link) {
            // A link to a file still names a launchable program; folder links
            // are never entered.
            if (e.linkToDir || !pathExistsFollow(e.path) || isDirectoryFollow(e.path))
                return WalkAction::Continue;
            sizeKnown = linkedFileSize(e.path, size);
        } else if (e.kind != FsEntryKind::File) {
            return WalkAction::Continue;
        }
        if (e.relPath.empty()) return WalkAction::Continue;
        std::string rel = withForwardSlashes(e.relPath);
        found.push_back({rel, scoreCandidate(rel, e.name, sizeKnown, size, folderName)});
        if (footprint) footprint->candidates.push_back({e.path, sizeKnown ? size : UINT64_MAX});
        return WalkAction::Continue;
    }, &truncated);
    if (footprint) footprint->truncated = truncated;

    std::sort(found.begin(), found.end(), [](const ScoredExe& a, const ScoredExe& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.path < b.path;
    });
    std::vector<std::string> out;
    out.reserve(found.size());
    for (auto& f : found) out.push_back(std::move(f.path));
    return out;
}

// Last write time in whole seconds since 1970 (all this toolchain's file
// times resolve), or INT64_MIN when it cannot be read.
int64_t folderTime(const std::string& dir) {
    std::error_code ec;
    auto t = std::filesystem::last_write_time(pathFromUtf8(dir), ec);
    if (ec) return INT64_MIN;
    auto sys = std::chrono::file_clock::to_sys(t);
    return std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
}

uint64_t candidateSize(const std::string& path) {
    std::error_code ec;
    auto n = std::filesystem::file_size(pathFromUtf8(path), ec);
    return ec ? UINT64_MAX : static_cast<uint64_t>(n);
}

struct CachedSearch {
    std::vector<std::pair<std::string, int64_t>> dirs;  // folder, time
    std::vector<std::pair<std::string, uint64_t>> candidates;
    std::vector<std::string> result;
};

std::mutex g_searchCacheMutex;
std::map<std::string, CachedSearch> g_searchCache;  // key: folder + '\n' + folderName

bool stillHolds(const CachedSearch& c) {
    for (const auto& [dir, time] : c.dirs)
        if (folderTime(dir) != time) return false;
    for (const auto& [path, size] : c.candidates)
        if (candidateSize(path) != size) return false;
    return true;
}

}  // namespace

std::vector<std::string> findExecutablesInGameDir(const std::string& gameFolder,
                                                  const std::string& folderName) {
    return searchGameDir(gameFolder, folderName, nullptr);
}

std::vector<std::string> findExecutablesInGameDirCached(const std::string& gameFolder,
                                                        const std::string& folderName) {
    std::string key = gameFolder + '\n' + folderName;
    {
        std::lock_guard<std::mutex> lock(g_searchCacheMutex);
        auto it = g_searchCache.find(key);
        if (it != g_searchCache.end()) {
            if (stillHolds(it->second)) return it->second.result;
            g_searchCache.erase(it);
        }
    }
    // Times are whole seconds: a folder changed within the second before the
    // walk could change again unseen, so such an answer is not kept.
    int64_t started = nowEpochSeconds();
    WalkFootprint fp;
    std::vector<std::string> result = searchGameDir(gameFolder, folderName, &fp);
    if (fp.truncated) return result;
    CachedSearch c;
    for (const std::string& dir : fp.dirs) {
        int64_t t = folderTime(dir);
        if (t == INT64_MIN || t >= started - 1) return result;
        c.dirs.push_back({dir, t});
    }
    c.candidates = std::move(fp.candidates);
    c.result = result;
    std::lock_guard<std::mutex> lock(g_searchCacheMutex);
    g_searchCache[key] = std::move(c);
    return result;
}

int32_t scoreExecutable(const std::string& file, const std::string& gameFolder,
                        const std::string& folderName) {
    std::error_code ec;
    std::filesystem::path f = std::filesystem::weakly_canonical(pathFromUtf8(file), ec);
    if (ec || f.empty()) f = pathFromUtf8(file);
    ec.clear();
    std::filesystem::path g = std::filesystem::weakly_canonical(pathFromUtf8(gameFolder), ec);
    if (ec || g.empty()) g = pathFromUtf8(gameFolder);
    std::string rel = withForwardSlashes(wideToUtf8(f.lexically_relative(g).wstring()));
    if (rel.empty()) rel = fileNameOf(file);
    ec.clear();
    uint64_t size = 0;
    auto n = std::filesystem::file_size(pathFromUtf8(file), ec);
    if (!ec) size = static_cast<uint64_t>(n);
    return scoreCandidate(rel, fileNameOf(file), !ec, size, folderName);
}

// --- Titles ---

std::string prettifyTitle(const std::string& name) {
    std::string t = name;
    if (name.size() >= 5 && asciiLower(name.substr(name.size() - 4)) == ".exe")
        t = name.substr(0, name.size() - 4);
    if (t.find(' ') == std::string::npos) {
        for (char& c : t)
            if (c == '_' || c == '.') c = ' ';
    }
    std::string out;
    out.reserve(t.size());
    bool pendingSpace = false;
    for (char c : t) {
        if (c == ' ') {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace && !out.empty()) out += ' ';
        pendingSpace = false;
        out += c;
    }
    return out.empty() ? name : out;
}

// --- Cover art ---

std::string findAutoCoverRel(const std::string& root, const std::string& id,
                             const std::string& gameFolder, const std::string& baseRel,
                             const std::string& folderRel) {
    std::string covers = joinPathText(root, "Covers");
    for (const char* ext : coverExtensions) {
        if (existsFollow(joinPathText(covers, id + ext))) return "Covers/" + id + ext;
    }
    if (folderRel.empty() || folderRel == ".") return "";
    for (const char* art : kArtNames) {
        for (const char* ext : coverExtensions) {
            std::string file = std::string(art) + ext;
            if (existsFollow(joinPathText(gameFolder, file)))
                return toForwardSlashes(baseRel + "/" + folderRel + "/" + file);
        }
    }
    return "";
}

std::string findFolderArt(const std::string& folder) {
    for (const char* art : kArtNames) {
        for (const char* ext : coverExtensions) {
            std::string path = joinPathText(folder, std::string(art) + ext);
            if (existsFollow(path)) return path;
        }
    }
    return "";
}

// --- Home folder ---

namespace {

std::string envUtf8(const wchar_t* name) {
    const wchar_t* v = _wgetenv(name);
    return v ? wideToUtf8(v) : std::string();
}

}  // namespace

HomeLookupInputs::HomeLookupInputs()
    : underWine(isRunningUnderWine()),
      userName(envUtf8(L"USER")),
      linuxHomeBase("Z:\\home"),
      userHomeDir(getUserHomeDir()) {}

HomeLookupInputs::HomeLookupInputs(bool wine, std::string user, std::string homeBase,
                                   std::string profileHome)
    : underWine(wine),
      userName(std::move(user)),
      linuxHomeBase(std::move(homeBase)),
      userHomeDir(std::move(profileHome)) {}

std::string getEffectiveLinuxOrHostHome(const HomeLookupInputs& in) {
    if (!in.underWine) return in.userHomeDir;
    if (!in.userName.empty()) {
        std::string candidate = joinPathText(in.linuxHomeBase, in.userName);
        if (isDirectoryFollow(candidate)) return candidate;
    }
    if (isDirectoryFollow(in.linuxHomeBase)) {
        std::vector<FsEntry> entries;
        listDirNoFollow(in.linuxHomeBase, entries);
        for (const FsEntry& e : entries) {
            bool isDir = e.kind == FsEntryKind::Dir || (e.kind == FsEntryKind::Link && e.linkToDir);
            if (!isDir || e.name.empty() || e.name[0] == '.' || e.name == "lost+found") continue;
            return e.path;
        }
    }
    return in.userHomeDir;
}

std::string getEffectiveLinuxOrHostHome() { return getEffectiveLinuxOrHostHome(HomeLookupInputs()); }

}  // namespace ql

// Executable ranking, display titles, cover lookup and the Linux home rule.
//
//   --- Names and tables ---
//   --- Executable search and scoring ---
//   --- Titles ---
//   --- Cover art ---
//   --- Home folder ---

#include "sources/exe_heuristics.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "library/fs_path.h"
#include "library/records.h"
#include "library/slim_sync.h"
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
// Depth 0 = directly in the game folder. Folders down to this depth are
// entered; the entries found in the deepest of them count toward the limit
// of visited entries but are neither examined nor entered.
constexpr int kMaxCandidateDepth = 3;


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

// The image files of one folder, by lower-cased name.
struct ArtListing {
    uint64_t listedAt = 0;  // system time taken before the folder was listed
    std::unordered_map<std::string, FsEntryKind> images;
};

struct ArtFolderListings::Impl {
    SlimMutex mutex;
    // A null listing: the folder could not be listed.
    std::unordered_map<std::string, std::shared_ptr<const ArtListing>> byFolder;

    std::shared_ptr<const ArtListing> keep(const std::string& folder, std::shared_ptr<const ArtListing> listing) {
        std::lock_guard<SlimMutex> lock(mutex);
        return byFolder.emplace(folder, std::move(listing)).first->second;
    }
};

ArtFolderListings::ArtFolderListings() : impl_(std::make_unique<Impl>()) {}
ArtFolderListings::~ArtFolderListings() = default;

namespace {

bool isImageName(const std::string& name) {
    const std::string ext = asciiLower(extensionOf(name));
    for (const char* e : coverExtensions)
        if (ext == e) return true;
    return false;
}

// What a walk looked at, enough to tell later whether its answer still holds.
struct WalkFootprint {
    std::vector<std::string> dirs;  // folders whose listing the walk read
    std::vector<std::pair<std::string, uint64_t>> candidates;  // full path, size (UINT64_MAX: a link)
    bool listed = false;  // the game folder itself could be listed
    bool truncated = false;
};

// topImages, when given, gets the image files directly in gameFolder.
std::vector<std::string> searchGameDir(const std::string& gameFolder, const std::string& folderName,
                                       WalkFootprint* footprint, ArtListing* topImages = nullptr) {
    struct ScoredExe {
        std::string path;
        int32_t score;
    };
    std::vector<ScoredExe> found;
    if (footprint) footprint->dirs.push_back(gameFolder);

    WalkOptions opts;
    opts.maxDepth = kMaxCandidateDepth + 1;
    opts.maxEntries = kMaxVisitedEntries;
    opts.detectFileLinks = false;  // a linked .exe is as launchable as a plain one
    bool truncated = false;
    const bool listed = walkTreeNoFollow(gameFolder, opts, [&](const FsEntry& e) {
        if (e.depth > kMaxCandidateDepth) return WalkAction::SkipDir;  // counted, nothing more
        if (topImages && e.depth == 0 && isImageName(e.name)) topImages->images.emplace(asciiLower(e.name), e.kind);
        if (e.kind == FsEntryKind::Dir) {
            if (isSkippedFolderName(e.name)) return WalkAction::SkipDir;
            if (footprint) footprint->dirs.push_back(e.path);  // its listing is read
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
        // A linked candidate is sized through its link: its answer is not kept.
        if (footprint) footprint->candidates.push_back({e.path, e.kind == FsEntryKind::Link ? UINT64_MAX : size});
        return WalkAction::Continue;
    }, &truncated);
    if (footprint) {
        footprint->listed = listed;
        footprint->truncated = truncated;
    }

    std::sort(found.begin(), found.end(), [](const ScoredExe& a, const ScoredExe& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.path < b.path;
    });
    std::vector<std::string> out;
    out.reserve(found.size());
    for (auto& f : found) out.push_back(std::move(f.path));
    return out;
}

// One path's stamp: what a later rescan compares to tell whether a
// remembered answer still holds. Read with one attribute query (no file is
// opened); a link or reparse point is never trusted this way.
struct Stamp {
    std::wstring path;
    uint64_t writeTime = 0;  // 100 ns units, folders only
    uint64_t size = 0;       // files only
};

enum class StampRead { Ok, Gone, Untrusted };

StampRead readStamp(const std::wstring& path, bool dir, uint64_t& writeTime, uint64_t& size) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (path.size() >= 240) return StampRead::Untrusted;  // needs the verbatim form
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &d)) return StampRead::Gone;
    if (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return StampRead::Untrusted;
    if (((d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != dir) return StampRead::Gone;
    writeTime = (uint64_t(d.ftLastWriteTime.dwHighDateTime) << 32) | d.ftLastWriteTime.dwLowDateTime;
    size = (uint64_t(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
    return StampRead::Ok;
}

bool stampHolds(const Stamp& s, bool dir) {
    uint64_t t = 0, n = 0;
    if (readStamp(s.path, dir, t, n) != StampRead::Ok) return false;
    return dir ? t == s.writeTime : n == s.size;
}

uint64_t systemTimeNow() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// A folder changed this shortly before an answer was worked out could change
// again within the same time stamp (or the walk may have listed it before a
// change it then timed), so such answers are not kept. Two seconds also
// covers file systems that keep times in 2-second steps.
constexpr uint64_t kTrustAfter = 2ULL * 10000000ULL;

struct CachedSearch {
    std::vector<Stamp> dirs;        // folders whose listing the walk read
    std::vector<Stamp> candidates;  // their sizes fed the scoring
    std::vector<std::string> result;
};

bool stillHolds(const CachedSearch& c) {
    for (const Stamp& d : c.dirs)
        if (!stampHolds(d, true)) return false;
    for (const Stamp& f : c.candidates)
        if (!stampHolds(f, false)) return false;
    return true;
}

// Stamps of a finished walk, or false when the answer must not be kept.
bool stampWalk(const WalkFootprint& fp, uint64_t started, CachedSearch& c) {
    if (fp.truncated) return false;
    for (const std::string& dir : fp.dirs) {
        Stamp s;
        s.path = utf8ToWide(dir);
        for (wchar_t& ch : s.path)
            if (ch == L'/') ch = L'\\';
        uint64_t size = 0;
        if (readStamp(s.path, true, s.writeTime, size) != StampRead::Ok) return false;
        if (s.writeTime + kTrustAfter >= started) return false;
        c.dirs.push_back(std::move(s));
    }
    for (const auto& [path, size] : fp.candidates) {
        if (size == UINT64_MAX) return false;  // a linked candidate: sized through its link
        Stamp s;
        s.path = utf8ToWide(path);
        s.size = size;  // as the walk saw it, before the folders were timed
        c.candidates.push_back(std::move(s));
    }
    return true;
}

SlimMutex g_searchCacheMutex;
std::map<std::string, std::shared_ptr<const CachedSearch>> g_searchCache;  // key: folder + '\n' + folderName

}  // namespace

std::vector<std::string> findExecutablesInGameDir(const std::string& gameFolder,
                                                  const std::string& folderName) {
    return searchGameDir(gameFolder, folderName, nullptr);
}

bool keptExecutablesInGameDir(const std::string& gameFolder, const std::string& folderName,
                              std::vector<std::string>& out) {
    std::shared_ptr<const CachedSearch> known;
    {
        std::lock_guard<SlimMutex> lock(g_searchCacheMutex);
        auto it = g_searchCache.find(gameFolder + '\n' + folderName);
        if (it != g_searchCache.end()) known = it->second;
    }
    // Checked outside the lock so that scans of many folders may check in parallel.
    if (!known || !stillHolds(*known)) return false;
    out = known->result;
    return true;
}

std::vector<std::string> findExecutablesInGameDirCached(const std::string& gameFolder,
                                                        const std::string& folderName, bool refresh,
                                                        ArtFolderListings* listings) {
    std::vector<std::string> kept;
    if (!refresh && keptExecutablesInGameDir(gameFolder, folderName, kept)) return kept;

    std::string key = gameFolder + '\n' + folderName;
    uint64_t started = systemTimeNow();
    WalkFootprint fp;
    auto images = listings ? std::make_shared<ArtListing>() : nullptr;
    if (images) images->listedAt = started;
    std::vector<std::string> result = searchGameDir(gameFolder, folderName, &fp, images.get());
    // A walk ended early has not seen the whole folder.
    if (images && fp.listed && !fp.truncated) listings->impl().keep(gameFolder, std::move(images));
    auto fresh = std::make_shared<CachedSearch>();
    bool keep = stampWalk(fp, started, *fresh);
    std::lock_guard<SlimMutex> lock(g_searchCacheMutex);
    if (keep) {
        fresh->result = result;
        g_searchCache[key] = std::move(fresh);
    } else {
        g_searchCache.erase(key);
    }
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

namespace {

// What a cover lookup looked at: the folders whose names it tested, and
// whether every answer rested on the names alone (what a link points to can
// change without its folder changing, so such answers are not kept).
struct ArtProbe {
    std::vector<std::string> folders;
    bool plainAnswers = true;
    uint64_t earliestListing = UINT64_MAX;  // system time of the oldest listing the answers came from
    ArtFolderListings* listings = nullptr;
};

// The listing of folder, read on the first ask; null when it cannot be listed.
std::shared_ptr<const ArtListing> artListingOf(ArtFolderListings& listings, const std::string& folder) {
    {
        std::lock_guard<SlimMutex> lock(listings.impl().mutex);
        auto it = listings.impl().byFolder.find(folder);
        if (it != listings.impl().byFolder.end()) return it->second;
    }
    auto fresh = std::make_shared<ArtListing>();
    fresh->listedAt = systemTimeNow();
    std::vector<FsEntry> entries;
    if (!listDirNoFollow(folder, entries, false)) return listings.impl().keep(folder, nullptr);
    for (const FsEntry& e : entries)
        if (isImageName(e.name)) fresh->images.emplace(asciiLower(e.name), e.kind);
    return listings.impl().keep(folder, std::move(fresh));
}

bool isAsciiText(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// pathExistsQuick(folder\name), from the folder's listing where there is one.
bool artNameExists(const std::string& folder, const std::string& name, ArtProbe* probe, bool& plain) {
    const std::string path = joinPathText(folder, name);
    // Names outside ASCII are matched by the system's own case rules.
    auto listing = probe && probe->listings && isAsciiText(name) ? artListingOf(*probe->listings, folder) : nullptr;
    if (!listing) return pathExistsQuick(path, &plain);
    probe->earliestListing = std::min(probe->earliestListing, listing->listedAt);
    auto it = listing->images.find(asciiLower(name));
    plain = true;
    if (it == listing->images.end()) return false;
    return it->second != FsEntryKind::Link || pathExistsQuick(path, &plain);  // a link: its target decides
}

bool probeName(const std::string& folder, const std::string& name, ArtProbe* probe, std::string& hit) {
    bool plain = false;
    bool found = artNameExists(folder, name, probe, plain);
    if (probe && !plain) probe->plainAnswers = false;
    if (found) hit = joinPathText(folder, name);
    return found;
}

std::string autoCoverRel(const std::string& root, const std::string& id, const std::string& gameFolder,
                         const std::string& baseRel, const std::string& folderRel, ArtProbe* probe) {
    std::string covers = joinPathText(root, "Covers");
    if (probe) probe->folders.push_back(covers);
    std::string hit;
    for (const char* ext : coverExtensions)
        if (probeName(covers, id + ext, probe, hit)) return "Covers/" + id + ext;
    if (folderRel.empty() || folderRel == ".") return "";
    if (probe) probe->folders.push_back(gameFolder);
    for (const char* art : kArtNames) {
        for (const char* ext : coverExtensions) {
            std::string file = std::string(art) + ext;
            if (probeName(gameFolder, file, probe, hit))
                return toForwardSlashes(baseRel + "/" + folderRel + "/" + file);
        }
    }
    return "";
}

std::string folderArt(const std::string& folder, ArtProbe* probe) {
    if (probe) probe->folders.push_back(folder);
    std::string hit;
    for (const char* art : kArtNames)
        for (const char* ext : coverExtensions)
            if (probeName(folder, std::string(art) + ext, probe, hit)) return hit;
    return "";
}

struct CachedArt {
    std::vector<Stamp> folders;
    std::string result;
};

SlimMutex g_artCacheMutex;
std::map<std::string, std::shared_ptr<const CachedArt>> g_artCache;

// Runs lookup through the cache under key: a kept answer is reused while the
// folders it tested keep their times.
template <typename Lookup>
std::string cachedArtLookup(const std::string& key, bool refresh, ArtFolderListings* listings, Lookup&& lookup) {
    std::shared_ptr<const CachedArt> known;
    if (!refresh) {
        std::lock_guard<SlimMutex> lock(g_artCacheMutex);
        auto it = g_artCache.find(key);
        if (it != g_artCache.end()) known = it->second;
    }
    if (known) {
        bool holds = true;
        for (const Stamp& f : known->folders) holds = holds && stampHolds(f, true);
        if (holds) return known->result;
    }
    ArtProbe probe;
    probe.listings = listings;
    uint64_t started = systemTimeNow();
    std::string result = lookup(&probe);
    started = std::min(started, probe.earliestListing);
    auto fresh = std::make_shared<CachedArt>();
    bool keep = probe.plainAnswers;
    for (const std::string& folder : probe.folders) {
        if (!keep) break;
        Stamp st;
        st.path = utf8ToWide(folder);
        for (wchar_t& ch : st.path)
            if (ch == L'/') ch = L'\\';
        uint64_t size = 0;
        keep = readStamp(st.path, true, st.writeTime, size) == StampRead::Ok &&
               st.writeTime + kTrustAfter < started;
        fresh->folders.push_back(std::move(st));
    }
    std::lock_guard<SlimMutex> lock(g_artCacheMutex);
    if (keep) {
        fresh->result = result;
        g_artCache[key] = std::move(fresh);
    } else {
        g_artCache.erase(key);
    }
    return result;
}

}  // namespace

std::string findAutoCoverRel(const std::string& root, const std::string& id,
                             const std::string& gameFolder, const std::string& baseRel,
                             const std::string& folderRel) {
    return autoCoverRel(root, id, gameFolder, baseRel, folderRel, nullptr);
}

std::string findFolderArt(const std::string& folder) { return folderArt(folder, nullptr); }

std::string findAutoCoverRelCached(const std::string& root, const std::string& id,
                                   const std::string& gameFolder, const std::string& baseRel,
                                   const std::string& folderRel, bool refresh, ArtFolderListings* listings) {
    std::string key = "cover\n" + root + '\n' + id + '\n' + gameFolder + '\n' + baseRel + '\n' + folderRel;
    return cachedArtLookup(key, refresh, listings, [&](ArtProbe* probe) {
        return autoCoverRel(root, id, gameFolder, baseRel, folderRel, probe);
    });
}

std::string findFolderArtCached(const std::string& folder, bool refresh, ArtFolderListings* listings) {
    return cachedArtLookup("art\n" + folder, refresh, listings,
                           [&](ArtProbe* probe) { return folderArt(folder, probe); });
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

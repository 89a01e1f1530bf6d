// Shared, stateless heuristics of every scanner that meets game folders:
// which executables are worth launching (best first), display titles from
// file names, and cover art lookup. They read the file system, change nothing.
// Paths are UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ql {

// Image extensions every cover lookup tries, in this order.
extern const std::array<const char*, 4> coverExtensions;

// Folder names (compared lower-cased, whole) that the executable search never
// enters and the custom-folder scan never takes as games.
bool isSkippedFolderName(const std::string& name);

// True when the extension, lower-cased, is ".exe".
bool isExecutableCandidate(const std::string& path);

// Relative paths ('/' separators) of the executable candidates under
// gameFolder, best first; empty when there is none. folderName is the name the
// caller knows the game by and only feeds the scoring. The walk never follows
// links, stays above depth 4, skips redistributable folders and looks at no
// more than 1500 entries.
std::vector<std::string> findExecutablesInGameDir(const std::string& gameFolder,
                                                  const std::string& folderName);

// The art files of the folders one scan looks for covers in, each folder
// listed once (or taken from the executable search's own listing of it)
// rather than testing the art names one by one: a name that is not there
// costs about as much as listing a small folder, and a game without a cover
// tests 28 of them. Lives for one scan; thread-safe.
class ArtFolderListings {
public:
    ArtFolderListings();
    ~ArtFolderListings();
    ArtFolderListings(const ArtFolderListings&) = delete;
    ArtFolderListings& operator=(const ArtFolderListings&) = delete;
    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// Same answer as findExecutablesInGameDir, for scans that run again and again
// over the same folders: each folder's answer is kept with the times of the
// folders its walk entered and the sizes of its candidates, and the folder is
// walked again only when one of those changed (or was too recent to trust).
// With `refresh` the kept answer is not consulted: the folder is walked and
// the new answer kept (a tool that puts folder times back leaves them equal).
// With `listings` given, a walk hands its listing of gameFolder to them for
// the cover lookups that follow. Thread-safe.
std::vector<std::string> findExecutablesInGameDirCached(const std::string& gameFolder,
                                                        const std::string& folderName, bool refresh = false,
                                                        ArtFolderListings* listings = nullptr);

// The kept answer of findExecutablesInGameDirCached for gameFolder while it
// still holds (the folders' times and the candidates' sizes are checked, no
// folder is listed); false when the folder has to be walked. Thread-safe.
bool keptExecutablesInGameDir(const std::string& gameFolder, const std::string& folderName,
                              std::vector<std::string>& out);

// Score of one candidate (the ranking step of findExecutablesInGameDir).
int32_t scoreExecutable(const std::string& file, const std::string& gameFolder,
                        const std::string& folderName);

// Display title from a file or folder name ("Super_Mario.Bros.exe" ->
// "Super Mario Bros"). Letter case is kept.
std::string prettifyTitle(const std::string& name);

// Cover path relative to the portable root ('/' separators) or "":
// "Covers/" + id + image extension first, then a conventionally named image
// inside gameFolder, reached from the root as baseRel + "/" + folderRel. With
// folderRel empty or "." only the Covers folder is looked at.
std::string findAutoCoverRel(const std::string& root, const std::string& id,
                             const std::string& gameFolder, const std::string& baseRel,
                             const std::string& folderRel);

// Full path (UTF-8) of the first conventionally named art file in folder, or "".
std::string findFolderArt(const std::string& folder);

// Same answers as findAutoCoverRel and findFolderArt, for the rescans that
// look for art again and again (a game without a cover tests 28 names each
// time): an answer is kept with the times of the folders whose names it
// tested and worked out again only when one of them changed (or had changed
// too recently to trust). `refresh` works the answer out again and keeps it,
// as for findExecutablesInGameDirCached. With `listings` given, the names are
// looked up in the listings of the folders. Thread-safe.
std::string findAutoCoverRelCached(const std::string& root, const std::string& id,
                                   const std::string& gameFolder, const std::string& baseRel,
                                   const std::string& folderRel, bool refresh = false,
                                   ArtFolderListings* listings = nullptr);
std::string findFolderArtCached(const std::string& folder, bool refresh = false,
                                ArtFolderListings* listings = nullptr);

// What the home-folder rule looks at; the default constructor reads the
// running system, tests fill it by hand.
struct HomeLookupInputs {
    bool underWine = false;
    std::string userName;       // the USER variable
    std::string linuxHomeBase;  // "Z:\\home" under Wine
    std::string userHomeDir;    // getUserHomeDir()
    HomeLookupInputs();         // reads the system
    HomeLookupInputs(bool wine, std::string user, std::string homeBase, std::string profileHome);
};

// The home folder searched for Linux-side apps and launcher folders: under
// Wine the Linux user's home as a Z:\home\... path, else the user's profile
// folder. Empty only when no home folder can be found.
std::string getEffectiveLinuxOrHostHome();
std::string getEffectiveLinuxOrHostHome(const HomeLookupInputs& in);

}  // namespace ql

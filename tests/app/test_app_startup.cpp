// Start-up, save and shutdown of the application object on a fixture folder.
#include <gtest/gtest.h>

#include "ui/app_fixture.h"
#include "library/fs_path.h"

namespace ql::test {
namespace {

TEST(AppStartup, FirstStartMakesTheFoldersAndSelectsNothing) {
    AppFixture f;
    for (const char* folder : {"Games", "Apps", "ROMs", "Covers", "Saves", "Upscalers", "Prefixes"}) {
        std::error_code ec;
        EXPECT_TRUE(std::filesystem::is_directory(joinUtf8Path(f.root(), folder), ec)) << folder;
    }
    EXPECT_EQ(f.app->libraryFilter, int32_t(LibraryFilter::Installed));
    EXPECT_TRUE(f.app->selectedGameId.empty());
    f.ui->frames(3);
    EXPECT_TRUE(f.ui->hasText("Lumaro"));
}

}  // namespace
}  // namespace ql::test

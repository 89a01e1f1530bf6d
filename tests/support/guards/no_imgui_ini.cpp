// Linked into every test program: a run that writes imgui.ini into its
// working folder fails. An ImGui context keeps window settings there unless
// its IniFilename is null, and a test run must leave nothing behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

std::string iniStamp() {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(L"imgui.ini", GetFileExInfoStandard, &data)) return "absent";
    return std::to_string(data.ftLastWriteTime.dwHighDateTime) + ":" + std::to_string(data.ftLastWriteTime.dwLowDateTime) +
           ":" + std::to_string(data.nFileSizeLow);
}

class NoImGuiIniWritten : public ::testing::Environment {
public:
    void SetUp() override { before_ = iniStamp(); }
    void TearDown() override {
        EXPECT_EQ(iniStamp(), before_) << "imgui.ini was written in the working folder: give every ImGui context "
                                          "IniFilename = nullptr";
    }

private:
    std::string before_;
};

[[maybe_unused]] ::testing::Environment* const g_noImGuiIni = ::testing::AddGlobalTestEnvironment(new NoImGuiIniWritten);

}  // namespace

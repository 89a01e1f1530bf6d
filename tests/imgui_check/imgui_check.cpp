/*
 * Creates a Dear ImGui context without an ini file and returns 0 only for a 1.92 version string.
 */
#include <imgui.h>

#include <cstdio>
#include <cstring>

int main() {
    IMGUI_CHECKVERSION();
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    const char* version = ImGui::GetVersion();
    std::printf("Dear ImGui %s\n", version);
    ImGui::DestroyContext(ctx);
    return std::strncmp(version, "1.92", 4) == 0 ? 0 : 1;
}

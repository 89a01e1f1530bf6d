/*
 * Wraps ImGui calls so that a pushed id, colour or wrap position is popped again by the same
 * function or scope object, while a card begun here stays open until the caller ends the child.
 */
#include "views/detail_widgets.h"

#include <cfloat>

#include "imgui_internal.h"

namespace ql {

EntryIdScope::EntryIdScope(const std::string& entryId) {
    // The data hash reads every byte, while ImGui's string hash restarts at "###". PushID then
    // mixes the number with the ids already on the stack.
    ImGui::PushID(int(ImHashData(entryId.data(), entryId.size(), 0)));
}
EntryIdScope::~EntryIdScope() { ImGui::PopID(); }

void textWrappedColoured(const ImVec4& colour, const std::string& text) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

void drawFocusRing(const ImVec2& min, const ImVec2& max, const ImVec4& colour, float radius) {
    ImGui::GetWindowDrawList()->AddRect(ImVec2(min.x - 3, min.y - 3), ImVec2(max.x + 3, max.y + 3),
                                        ImGui::GetColorU32(colour), radius, 0, 2.5f);
}

void beginFittedCard(const char* id, float minHeight, ImGuiChildFlags extraFlags, float width) {
    // These limits apply to the next window begun, so nothing may be begun between this call and
    // BeginChild.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, minHeight), ImVec2(FLT_MAX, FLT_MAX));
    ImGui::BeginChild(id, ImVec2(width, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY | extraFlags);
}

float tallButtonHeight() { return ImGui::GetFrameHeight() + ImGui::GetStyle().FramePadding.y * 2.0f; }

bool imguiGamepadNavOn() { return (ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableGamepad) != 0; }

}  // namespace ql

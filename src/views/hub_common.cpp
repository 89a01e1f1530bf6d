/*
 * Wraps the small ImGui text, width and child-window calls that the hub views share, so that
 * labels and controls still fit when fonts are wide or panels narrow.
 */
#include "views/hub_common.h"

#include "views/view_widgets.h"

namespace ql {

void coloredTextWrapped(const ImVec4& color, const std::string& text) {
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

void alignedCellText(const std::string& text) {
    ImGui::AlignTextToFramePadding();
    const std::string shown = ui::fitText(text, ImGui::GetContentRegionAvail().x);
    ImGui::TextUnformatted(shown.c_str(), shown.c_str() + shown.size());
}

float fitWidth(const char* label, float width) {
    // With the last argument true, CalcTextSize measures only what stands before "##", which is
    // the part a button shows.
    const float text = ImGui::CalcTextSize(label, nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2.0f;
    return text > width ? text : width;
}

float fitTextWidth(const std::string& text, float width) {
    const float w = ImGui::CalcTextSize(text.c_str(), text.c_str() + text.size(), false).x +
                    ImGui::GetStyle().FramePadding.x * 2.0f;
    return w > width ? w : width;
}

float rightAlignedX(float avail, float offset, float controlsWidth) {
    return avail - (controlsWidth > offset ? controlsWidth : offset);
}

float smallButtonWidth(const char* label) {
    return ImGui::CalcTextSize(label, nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2.0f;
}

void beginFittedChild(const char* id, float minHeight, ImGuiChildFlags flags, float maxHeight) {
    // A maxHeight below minHeight is raised to it, so the two limits never cross.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, minHeight), ImVec2(FLT_MAX, maxHeight < minHeight ? minHeight : maxHeight));
    ImGui::BeginChild(id, ImVec2(0.0f, 0.0f), flags | ImGuiChildFlags_AutoResizeY);
}

}  // namespace ql

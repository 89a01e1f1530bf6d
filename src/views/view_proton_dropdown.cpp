// The compatibility runtime picker: a combo that writes a runtime id into the
// string it edits and saves the library on every choice.
#include <string>

#include "app/app.h"
#include "imgui_internal.h"
#include "library/library_file.h"
#include "views/view_widgets.h"

namespace ql {

bool QuillonApp::renderProtonDropdown(const char* id, std::string& value, const GameEntry* entry) {
    const bool allowGlobalDefault = entry != nullptr;
    const std::string defaultLabel = "Use Global Default (" + getProtonDisplayName(config.defaultProtonId) + ")";
    const std::string preview =
        (allowGlobalDefault && value.empty()) ? defaultLabel : getProtonDisplayName(value);
    bool changed = false;
    // Runtime names come from folder names: the preview is drawn as text.
    if (ui::beginTextCombo(id)) {
        if (allowGlobalDefault) {
            const bool selected = value.empty();
            if (ui::textSelectable("##protonDefault", defaultLabel, selected)) {
                value.clear();
                if (entry) persist(*entry);
                else persistSettings();
                changed = true;
            }
            if (selected) ImGui::SetItemDefaultFocus();
            ImGui::Separator();
        }
        for (size_t i = 0; i < protons.size(); ++i) {
            const ProtonEntry& p = protons[i];
            const bool selected = value == p.id;
            ImGui::PushID(int(i));
            if (ui::textSelectable("##proton", p.displayName + "  [" + p.source + "]", selected)) {
                value = p.id;
                if (entry) persist(*entry);
                else persistSettings();
                changed = true;
            }
            if (selected) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ui::comboPreviewText(preview);
    return changed;
}

}  // namespace ql

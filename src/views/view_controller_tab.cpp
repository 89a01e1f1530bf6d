// The Controller tab body: status card, profile and presets, launch fixes,
// the Steam configurator, the mapper's start/stop, stick modes, speed,
// inversion and the 16-button remap table. Every change is saved at once.
#include <algorithm>

#include "app/app.h"
#include "app/input_mapper.h"
#include "imgui.h"
#include "platform/steam_uris.h"
#include "views/detail_rules.h"
#include "views/detail_widgets.h"
#include "views/view_widgets.h"

namespace ql {

namespace {
// Draws one game's controller settings as an immediate-mode panel: each frame reads the GameEntry,
// lays out the widgets from top to bottom and writes an edit straight back into the entry. The
// profile string steers the flow. "native" ends the panel early, a preset goes through
// applyControllerPreset, and changing a stick mode or a button binding turns the profile into
// "custom". The input mapper is shared with the rest of the app, so its state is compared with
// this entry's id before the panel calls it armed. Edits go through persist, and the results of
// larger actions are reported as toasts.
const ImVec4 kHeading{0.78f, 0.84f, 0.92f, 1.0f};
}

// Needs a current ImGui window, since everything is placed by the available width. Both early
// returns sit where no group, table, ID or style colour is still open, so the ImGui stacks stay
// balanced; keep that true when adding another.
void QuillonApp::renderInspectorController(GameEntry& entry) {
    const ThemePalette th = currentTheme();
    // A mapper running for another game counts as not armed here. The value is read once, so the
    // card and the mapper button agree for the whole frame, and a start or stop below shows from
    // the next one.
    const bool armedHere = inputMapper.active && inputMapper.gameId == entry.id;

    // 1. Status card.
    ImGui::Spacing();
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::scaleRgb(th.raisedBg, 0.88f, 1.0f));
    beginFittedCard("##PadStatusCard", 78, ImGuiChildFlags_NavFlattened);
    // The card's background is painted when the child begins, so the colour can be popped here and
    // does not tint children opened later.
    ImGui::PopStyleColor();
    {
        ui::FontScope f(fontSmall);
        textWrappedColoured(th.accentLight, "LUMARO UNIVERSAL CONTROLLER SUPPORT");
    }
    if (const ConnectedController* pad = gamepad.activeController()) {
        ui::FontScope f(fontBold);
        textWrappedColoured(ImVec4(0.95f, 0.97f, 0.99f, 1.0f), "[" + pad->familyLabel + "] " + pad->name);
    } else {
        textWrappedColoured(ImVec4(0.96f, 0.68f, 0.22f, 1.0f),
                            "No controller connected right now \u2014 connect Xbox, PlayStation, Switch, Steam, or "
                            "8BitDo anytime.");
    }
    {
        ui::FontScope f(fontSmall);
        if (armedHere)
            textWrappedColoured(th.accentLight, "Input Mapper ARMED for this game \u2014 automatically translates "
                                                "controller to Keyboard & Mouse while game has focus!");
        else
            textWrappedColoured(ImVec4(0.62f, 0.68f, 0.76f, 1.0f),
                                "Pick a Keyboard & Mouse template for games without native gamepad support, or use "
                                "Native Auto-Fix.");
    }
    ImGui::EndChild();

    // 2-4. Profile.
    ImGui::Spacing();
    textWrappedColoured(kHeading, "Controller Profile for " + entry.title);
    // The request is cleared as it is served. Left set, it would pull focus back to the profile
    // combo every frame and gamepad navigation could not leave it.
    if (detailPageOpen && detailContentFocusRequest && imguiGamepadNavOn()) {
        // Acts on the next widget submitted, so no other widget may come between this call and the
        // profile combo.
        ImGui::SetKeyboardFocusHere();
        detailContentFocusRequest = false;
    }
    // Taken before the combo, so the preview drawn after it still shows the old profile in the
    // frame of a pick and the new one in the next.
    const int current = controllerProfileIndex(entry.controllerProfile);
    ImGui::SetNextItemWidth(-1);
    if (ui::beginTextCombo("##PadProfileCombo")) {
        for (int i = 0; i < kControllerProfileCount; ++i) {
            const bool selected = i == current;
            if (ImGui::Selectable(controllerProfileComboLabel(i), selected)) {
                // The last entry has no preset behind it: it only renames the profile, and the
                // sticks and bindings stay as they are, as a starting point for editing.
                if (i == kControllerProfileCount - 1) entry.controllerProfile = "custom";
                else applyControllerPreset(entry, controllerProfileId(i));
                persist(entry);
                pushToast(entry.title + ": Controller set to " + getControllerProfileLabel(entry.controllerProfile),
                          th.accentLight, 3.0);
            }
            if (selected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    ui::comboPreviewText(controllerProfileComboLabel(current));

    // 5. Preset buttons.
    ImGui::Spacing();
    // Four equal buttons with three gaps of 8 between them, hence the 24: 424 available gives 100
    // each. The lambda below captures this by reference, so the widening done after it is defined
    // still reaches the buttons.
    float presetWidth = (ImGui::GetContentRegionAvail().x - 24) * 0.25f;
    const float buttonHeight = tallButtonHeight();
    auto drawPresetButton = [&](const char* label, const char* profileId) {
        // Held in a local because the click below changes the profile. Testing the string again at
        // the end could pop colours that were never pushed, or leave two on the stack. A "custom"
        // profile highlights none of the four.
        const bool active = entry.controllerProfile == profileId;
        if (active) {
            ImGui::PushStyleColor(ImGuiCol_Button, th.accent);
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, th.accentBright);
        }
        if (ImGui::Button(label, ImVec2(presetWidth, buttonHeight))) {
            applyControllerPreset(entry, profileId);
            persist(entry);
            pushToast(entry.title + ": Applied " + getControllerProfileLabel(profileId), th.accentLight, 2.8);
        }
        if (active) ImGui::PopStyleColor(2);
    };
    static constexpr const char* kPresets[4][2] = {{"Native##tpNat", "native"},
                                                   {"WASD+Mouse##tpWasd", "wasd_mouse"},
                                                   {"Mouse+Sim##tpSim", "mouse_strategy"},
                                                   {"2D Arrows##tpArr", "arrows_retro"}};
    // The width is a minimum: it grows to hold the widest label with room on
    // both sides. Four to a row where they fit, else fewer rather than cut.
    for (const auto& preset : kPresets)
        presetWidth = std::max(presetWidth, ImGui::CalcTextSize(preset[0], nullptr, true).x +
                                                2.0f * ImGui::GetStyle().FramePadding.x + 8.0f);
    // n buttons take n * width + (n - 1) * 8, so adding one gap to both sides gives the count that
    // fits. With 424 available, width 100 gives 432 / 108 = 4; width 130 gives 432 / 138, cut to
    // 3, and the fourth button wraps. At least one is kept, which also keeps the modulo below from
    // dividing by zero.
    const int perRow = std::max(1, int((ImGui::GetContentRegionAvail().x + 8) / (presetWidth + 8)));
    for (int i = 0; i < 4; ++i) {
        if (i % perRow != 0) ImGui::SameLine(0, 8);
        drawPresetButton(kPresets[i][0], kPresets[i][1]);
    }

    // 6. Launch fixes.
    ImGui::Spacing();
    if (ui::wrappingCheckbox("###PadAutoFix",
                             "Auto-inject SDL / HIDAPI / Proton controller fixes on launch (fixes PS / Switch / 8BitDo)",
                             &entry.controllerAutoFix))
        persist(entry);

    // 7. Steam configurator.
    if (entry.isSteamGame && entry.steamAppId > 0) {
        ImGui::Spacing();
        if (ui::fittedButton("##SteamPadCfg", "Open Steam Controller Configurator (Community Layouts)",
                             ImVec2(ImGui::GetContentRegionAvail().x, buttonHeight))) {
            std::string error;
            if (openSteamControllerConfig(entry.steamAppId, error))
                pushToast("Opened Steam Controller Configurator for " + entry.title, toast::kSteamBlue, 3.6);
            else
                pushToast(error, toast::kRed, 4.5);
        }
    }

    // 8. Native pass-through needs nothing more.
    if (entry.controllerProfile == "native") return;

    // 9-10. The mapper.
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    {
        ui::FontScope f(fontBold);
        textWrappedColoured(th.accentLight, "Lumaro Input Mapper (Controller -> Keyboard & Mouse)");
    }
    {
        ui::FontScope f(fontSmall);
        textWrappedColoured(ImGui::GetStyleColorVec4(ImGuiCol_Text),
                            "Starts automatically when you launch " + entry.title +
                                " and translates your controller into real hardware Keyboard & Mouse events while "
                                "the game is in front. Hold Back + Start for 1.2s in-game to pause/resume.");
    }
    ImGui::Spacing();
    if (armedHere) {
        // Both branches push exactly two colours, which the single pop after them relies on.
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.66f, 0.2f, 0.2f, 1.0f));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.78f, 0.26f, 0.26f, 1.0f));
        if (ui::fittedButton("##StopMapBtn", "Stop Active Controller Mapper",
                             ImVec2(ImGui::GetContentRegionAvail().x, buttonHeight))) {
            inputMapper.stop();
            pushToast("Controller Mapper stopped.", toast::kGreyBlue, 2.5);
        }
    } else {
        ImGui::PushStyleColor(ImGuiCol_Button, th.accent);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, th.accentBright);
        if (ui::fittedButton("##StartMapBtn", "Activate Controller Mapper Now (for Running Game)",
                             ImVec2(ImGui::GetContentRegionAvail().x, buttonHeight))) {
            if (inputMapper.startForGame(entry, true))
                pushToast("Controller Mapper armed for " + entry.title + " \u2014 switch to your game to use it!",
                          th.accentLight, 4.2);
            else
                pushToast("Could not start Controller Mapper.", toast::kOrange, 5.0);
        }
    }
    ImGui::PopStyleColor(2);
    ImGui::Spacing();

    // 11. Stick modes.
    const float half = (ImGui::GetContentRegionAvail().x - 10) * 0.5f;
    // The mode is a reference into the entry, so a pick lands in the game's own field. It also
    // makes the profile "custom", because the settings may no longer match the preset it was named
    // after.
    auto stickCombo = [&](const char* caption, const char* id, int32_t& mode) {
        // The group makes caption and combo one item, so the SameLine between the two calls puts
        // the second pair beside the first instead of beside its combo alone.
        ImGui::BeginGroup();
        ImGui::AlignTextToFramePadding();  // the same caption height in both groups
        ui::coloredText(ImVec4(0.76f, 0.82f, 0.9f, 1.0f), caption);
        ImGui::SetNextItemWidth(half);
        if (ui::beginTextCombo(id, ImGuiComboFlags_HeightLargest)) {
            for (int m = 0; m < kStickModeCount; ++m) {
                const bool selected = m == mode;
                if (ImGui::Selectable(stickModeLabel(m), selected)) {
                    mode = m;
                    entry.controllerProfile = "custom";
                    persist(entry);
                }
                if (selected) ImGui::SetItemDefaultFocus();
            }
            ImGui::EndCombo();
        }
        ui::comboPreviewText(stickModeLabel(mode));
        ImGui::EndGroup();
    };
    stickCombo("Left Analog Stick", "##PadLStick", entry.padLeftStickMode);
    ImGui::SameLine(0, 10);
    stickCombo("Right Analog Stick", "##PadRStick", entry.padRightStickMode);

    // 12. Speed and inversion (the profile stays).
    ImGui::Spacing();
    // Its label above it, as every other control's; the slider takes the left
    // half, the check box follows, or goes below when the row has no room.
    ImGui::TextUnformatted("Mouse Speed");
    // In a narrow panel the slider keeps at least three frame heights, so it can still be dragged.
    ImGui::SetNextItemWidth(std::max(half, ImGui::GetFrameHeight() * 3.0f));
    if (ui::valueSlider("##PadSens", &entry.padMouseSensitivity, 0.25f, 3.5f, "%.2fx")) persist(entry);
    ui::sameLineOrWrap(ui::checkboxWidth("Invert Mouse Y##PadInvY"), 10);
    if (ImGui::Checkbox("Invert Mouse Y##PadInvY", &entry.padInvertY)) persist(entry);

    // 13-14. Remap table.
    ImGui::Spacing();
    textWrappedColoured(kHeading, "Customize Every Button (editing auto-switches to Custom Map)");
    ImGui::Spacing();
    // Two columns when each combo there has room for the longest action name
    // (the shortened ones would read alike: "Mouse W..." twice), else one.
    const std::vector<InputActionOption>& catalog = getInputActionCatalog();
    const ImGuiStyle& style = ImGui::GetStyle();
    float widest = 0.0f;
    for (const InputActionOption& option : catalog) widest = std::max(widest, ImGui::CalcTextSize(option.label).x);
    // The label, the frame padding on both sides, the square arrow button one frame high, and the
    // cell padding. For example 120 + 8 + 19 + 8 = 155, so two columns need 310 available.
    const float comboNeed = widest + style.FramePadding.x * 2.0f + ImGui::GetFrameHeight() + style.CellPadding.x * 2.0f;
    const int columns = ImGui::GetContentRegionAvail().x >= comboNeed * 2.0f ? 2 : 1;
    // EndTable may only be called when BeginTable returned true, so this leaves directly; the
    // table is the last thing drawn.
    if (!ImGui::BeginTable("##PadRemapTable", columns, ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_SizingStretchSame))
        return;
    for (int row = 0; row < 16 / columns; ++row) {
        for (int col = 0; col < columns; ++col) {
            // Slots run down the columns, not across. With two columns there are 8 rows, so row 3
            // of the second column is 3 + 8 = 11 and the last cell is 7 + 8 = 15. With one column
            // col stays 0 and the 16 rows are the slots themselves.
            const int slot = row + col * 8;
            ImGui::TableNextColumn();
            // Every row uses the same "##BindSel" id, so the slot number is what keeps the combos
            // apart.
            ImGui::PushID(slot);
            ImGui::AlignTextToFramePadding();  // the same text baseline in both columns
            {
                ui::FontScope f(fontSmall);
                ui::coloredText(ImVec4(0.74f, 0.82f, 0.92f, 1.0f), getPadSlotName(slot));
            }
            // A reference, so a pick writes into the entry directly. padBindings must hold at
            // least 16 elements, one for each slot drawn here.
            std::string& binding = entry.padBindings[size_t(slot)];
            // Copied before the combo can change the binding, so a new pick appears in the preview
            // from the next frame.
            const std::string preview = getInputActionLabel(binding);
            ImGui::SetNextItemWidth(-1);
            if (ui::beginTextCombo("##BindSel")) {
                for (const InputActionOption& option : catalog) {
                    const bool selected = binding == option.id;
                    // Keyed by the action's id, so two actions with the same label would still be
                    // separate items.
                    ImGui::PushID(option.id);
                    if (ImGui::Selectable(option.label, selected)) {
                        binding = option.id;
                        entry.controllerProfile = "custom";
                        persist(entry);
                    }
                    if (selected) ImGui::SetItemDefaultFocus();
                    ImGui::PopID();
                }
                ImGui::EndCombo();
            }
            ui::comboPreviewText(preview);
            ImGui::PopID();
        }
    }
    ImGui::EndTable();
}

}  // namespace ql

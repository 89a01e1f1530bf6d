// The Controller tab drawn headless: profile combo, presets, remap table,
// which parts show for which profile, and the mapper button.
#include <gtest/gtest.h>

#include "app/input_mapper.h"
#include "detail_test_support.h"

namespace ql::test {
namespace {

// Wraps an app whose library holds one entry and draws only the Controller tab, with no page or
// frame around it. Tests change the live entry through entry() and read what reached storage
// through saved(), so a change that was never written shows up as a difference between the two.
struct ControllerTab {
    std::unique_ptr<AppFixture> f;
    std::string id;

    explicit ControllerTab(const GameEntry& entry)
        : f(std::make_unique<AppFixture>(libraryJsonWith({entry}))), id(entry.id) {
        app().selectGame(id);
        QuillonApp* a = f->app.get();
        const std::string gameId = id;
        // The draw callback keeps the app pointer and a copy of the id, and looks the entry up on
        // each draw. A kept reference to the entry could dangle once the games list changes; with
        // the lookup, a vanished entry just draws nothing.
        drawInWindow(*f, [a, gameId] {
            if (GameEntry* e = a->findGameById(gameId)) a->renderInspectorController(*e);
        }, 640);
    }
    // The destructor body runs before f is destroyed, so the mapper is stopped while its app still
    // exists.
    ~ControllerTab() { app().inputMapper.stop(); }
    QuillonApp& app() { return *f->app; }
    HeadlessUi& ui() { return *f->ui; }
    GameEntry& entry() { return *app().findGameById(id); }
    // Returns a copy, taken while the local holder is still alive. An entry that is not in the
    // saved library comes back as a default GameEntry, so the caller's comparison fails instead of
    // reading through null.
    GameEntry saved() {
        std::vector<GameEntry> holder;
        const GameEntry* e = savedEntry(*f, id, holder);
        return e ? *e : GameEntry();
    }
    // Opens a combo and picks the row with this visible label.
    bool pick(const UiItem& combo, const std::string& rowLabel) {
        // The combo's centre is read before any new frame is drawn. The click opens the list, and
        // the extra frame draws its rows so that find can see them; a row that was not drawn gives
        // false.
        ui().clickAt(combo.center());
        ui().frame();
        const UiItem* row = ui().find(rowLabel);
        if (!row) return false;
        ui().clickAt(row->center());
        return true;
    }
};

TEST(ControllerTab, ProfileComboAppliesTemplatesOrKeepsBindingsForCustom) {
    ControllerTab tab(plainEntry("g1", "Alpha"));
    const UiItem* combo = itemIn(tab.ui(), kHostWindow, "##PadProfileCombo");
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(tab.pick(*combo, "WASD + Mouse Look (FPS / 3rd-Person / Action)"));
    EXPECT_EQ(tab.entry().controllerProfile, "wasd_mouse");
    EXPECT_EQ(tab.saved().controllerProfile, "wasd_mouse");
    EXPECT_EQ(newestToast(tab.app()), "Alpha: Controller set to " + getControllerProfileLabel("wasd_mouse"));
    // The expected bindings come from applying the same preset to a fresh entry, so the test
    // follows the template if its keys change.
    GameEntry expected = plainEntry("x", "x");
    applyControllerPreset(expected, "wasd_mouse");
    EXPECT_EQ(tab.entry().padBindings, expected.padBindings);

    // These hand edits live only in memory until the next pick. Choosing Custom must leave both
    // alone and save the entry with them, which is why the stored copy is also expected to hold
    // "f5".
    tab.entry().padBindings[0] = "f5";
    tab.entry().padMouseSensitivity = 2.0f;
    // Frames have been drawn since the first lookup, so the combo is looked up again instead of
    // reusing the old pointer.
    combo = itemIn(tab.ui(), kHostWindow, "##PadProfileCombo");
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(tab.pick(*combo, "Custom Keyboard & Mouse Remap"));
    EXPECT_EQ(tab.entry().controllerProfile, "custom");
    EXPECT_EQ(tab.entry().padBindings[0], "f5");
    EXPECT_EQ(tab.entry().padMouseSensitivity, 2.0f);
    EXPECT_EQ(tab.saved().padBindings[0], "f5");
}

TEST(ControllerTab, RemapEditSwitchesToCustomAndSaves) {
    GameEntry e = plainEntry("g1", "Alpha");
    // Starting from a named preset makes the later switch to "custom" visible as a change.
    applyControllerPreset(e, "arrows_retro");
    ControllerTab tab(e);
    const auto& catalog = getInputActionCatalog();
    ASSERT_GT(catalog.size(), 3u);
    // Slot 0 sits first in the left column, slot 8 first in the right one.
    const ImGuiID table = idOf(windowNamed(kHostWindow)->ID, "##PadRemapTable");
    std::vector<const UiItem*> combos;
    // All sixteen combos share the label "##BindSel"; only the slot number hashed in between tells
    // them apart. The id is built in the order window, table, slot, label, and another order would
    // give an id that matches nothing.
    for (int slot = 0; slot < 16; ++slot) combos.push_back(itemWithId(tab.ui(), idOf(idOf(table, slot), "##BindSel")));
    for (int slot = 0; slot < 16; ++slot) ASSERT_NE(combos[size_t(slot)], nullptr) << slot;
    // A copy, because picking draws new frames and the pointers in combos belong to the frame
    // already drawn.
    const UiItem slot8 = *combos[8];
    // Slot 8 lies to the right of slot 0 at about the same height, while slot 1 lies below slot 0:
    // the slots run down the columns, not across the rows.
    EXPECT_GT(slot8.min.x, combos[0]->min.x);
    EXPECT_NEAR(slot8.min.y, combos[0]->min.y, 10.0f);
    EXPECT_GT(combos[1]->min.y, combos[0]->min.y);

    std::string target;
    // Skips the option already bound to slot 8, so that the pick is a real change.
    for (const auto& option : catalog) {
        if (option.id == tab.entry().padBindings[8]) continue;
        target = option.label;  // the first other row: inside the list's visible part
        break;
    }
    ASSERT_FALSE(target.empty());
    ASSERT_TRUE(tab.pick(slot8, target));
    // The target is a label while bindings hold ids, so the id is turned into its label before
    // comparing.
    EXPECT_EQ(getInputActionLabel(tab.entry().padBindings[8]), target);
    EXPECT_EQ(tab.entry().controllerProfile, "custom");
    EXPECT_EQ(tab.saved().controllerProfile, "custom");
    EXPECT_EQ(getInputActionLabel(tab.saved().padBindings[8]), target);
}

// The remap table has no item of its own: it is drawn when its first slot's
// binding combo is.
bool remapTableShown(ControllerTab& tab) {
    ImGuiWindow* host = windowNamed(kHostWindow);
    // With no host window there is no id to build on, and the table counts as not shown.
    if (!host) return false;
    const ImGuiID table = idOf(host->ID, "##PadRemapTable");
    return itemWithId(tab.ui(), idOf(idOf(table, 0), "##BindSel")) != nullptr;
}

TEST(ControllerTab, SectionsShownPerProfile) {
    // This mapped entry proves that the helper can find the table, so the false result for the
    // native profile below means the table is hidden and not that the id is wrong.
    GameEntry mapped = plainEntry("g0", "Mapped");
    applyControllerPreset(mapped, "wasd_mouse");
    ControllerTab mappedTab(mapped);
    EXPECT_TRUE(remapTableShown(mappedTab));

    GameEntry native = plainEntry("g1", "Alpha");
    ControllerTab nativeTab(native);
    EXPECT_FALSE(nativeTab.ui().hasText("Lumaro Input Mapper"));
    EXPECT_FALSE(remapTableShown(nativeTab));
    EXPECT_EQ(nativeTab.ui().find("Open Steam Controller Configurator (Community Layouts)##SteamPadCfg"), nullptr);

    GameEntry odd = plainEntry("g2", "Beta");
    // The Steam flag and app id bring up the configurator button, which the plain entry above
    // lacks.
    odd.isSteamGame = true;
    odd.steamAppId = 440;
    ControllerTab oddTab(odd);
    oddTab.entry().controllerProfile = "";  // the library reader fills in "native"
    oddTab.ui().frame();
    EXPECT_TRUE(oddTab.ui().hasText("Native Gamepad (Auto-Fix SDL / HIDAPI / Proton)"));
    // An empty profile is labelled like "native", yet the mapper section stays on show, unlike for
    // a stored "native".
    EXPECT_TRUE(oddTab.ui().hasText("Lumaro Input Mapper"));
    EXPECT_NE(oddTab.ui().find("Open Steam Controller Configurator (Community Layouts)##SteamPadCfg"), nullptr);
    // An empty profile cannot arm the mapper.
    ASSERT_TRUE(oddTab.ui().click("Activate Controller Mapper Now (for Running Game)##StartMapBtn"));
    EXPECT_EQ(newestToast(oddTab.app()), "Could not start Controller Mapper.");
    EXPECT_FALSE(oddTab.app().inputMapper.active);
}

TEST(ControllerTab, InvertAndPresetButtons) {
    GameEntry e = plainEntry("g1", "Alpha");
    applyControllerPreset(e, "mouse_strategy");
    ControllerTab tab(e);
    // Inverting the axis keeps the named profile, whereas changing a binding turns it into
    // "custom".
    ASSERT_TRUE(tab.ui().click("Invert Mouse Y##PadInvY"));
    EXPECT_TRUE(tab.entry().padInvertY);
    EXPECT_EQ(tab.entry().controllerProfile, "mouse_strategy");
    EXPECT_TRUE(tab.saved().padInvertY);

    ASSERT_TRUE(tab.ui().click("Native##tpNat"));
    EXPECT_EQ(tab.entry().controllerProfile, "native");
    EXPECT_EQ(newestToast(tab.app()), "Alpha: Applied " + getControllerProfileLabel("native"));
    // The hidden mapper section can only be seen in a frame drawn after the profile has changed.
    tab.ui().frame();
    EXPECT_FALSE(tab.ui().hasText("Lumaro Input Mapper"));
    ASSERT_TRUE(tab.ui().click("2D Arrows##tpArr"));
    EXPECT_EQ(tab.saved().controllerProfile, "arrows_retro");
}

TEST(ControllerTab, StatusCardAndMapperFollowThePadAndTheArmedGame) {
    GameEntry e = plainEntry("g1", "Alpha");
    applyControllerPreset(e, "wasd_mouse");
    ControllerTab tab(e);
    EXPECT_TRUE(tab.ui().hasText("No controller connected right now"));
    // The pad is attached between frames, so the status card needs another frame to name it.
    attachFakePad(tab.app(), "Pad One");
    tab.ui().frame();
    EXPECT_TRUE(tab.ui().hasText("[Xbox] Pad One"));

    // Armed for another entry: this one offers Activate.
    tab.app().inputMapper.active = true;
    tab.app().inputMapper.gameId = "other";
    tab.ui().frame();
    EXPECT_TRUE(tab.ui().hasText("Pick a Keyboard & Mouse template"));
    // Activating takes the mapper over from "other" to this entry. It is also marked as launched
    // externally, since this button serves a game that is already running.
    ASSERT_TRUE(tab.ui().click("Activate Controller Mapper Now (for Running Game)##StartMapBtn"));
    EXPECT_TRUE(tab.app().inputMapper.active);
    EXPECT_EQ(tab.app().inputMapper.gameId, "g1");
    EXPECT_TRUE(tab.app().inputMapper.launchedExternally);
    // The card and its button follow the mapper's state, so the Stop button is there to click only
    // after a redraw.
    tab.ui().frame();
    EXPECT_TRUE(tab.ui().hasText("Input Mapper ARMED for this game"));
    ASSERT_TRUE(tab.ui().click("Stop Active Controller Mapper##StopMapBtn"));
    EXPECT_FALSE(tab.app().inputMapper.active);
    EXPECT_EQ(newestToast(tab.app()), "Controller Mapper stopped.");
}

}  // namespace
}  // namespace ql::test

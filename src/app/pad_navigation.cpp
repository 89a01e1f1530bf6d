// Controller navigation: turns the frame's PadFrame into interface state, by
// context (file browser, Add / Install Game dialog, sidebar, other views,
// detail page, library grid). The views draw the focus from that state.
#include <algorithm>

#include "app/app.h"
#include "app/pad_browser.h"
#include "library/layout.h"
#include "library/library_file.h"
#include "platform/linux_bridge.h"
#include "sources/scanner.h"
#include "stores/storefronts.h"

namespace ql {

namespace {

constexpr int kLibraryFilterCycle = 9;  // All .. Hidden; Collection is never reached
constexpr int kDetailTabCount = 6;
constexpr int kAddGameTabCount = 4;
constexpr int kMainViewCount = 5;
constexpr ImVec4 kFavoriteGold{0.98f, 0.8f, 0.12f, 1.0f};

// Tells the LB/RB filter cycle which filters are worth stopping at. All, Installed and Steam pass
// without a look at the games, so the cycle has a stop even in an empty library. Hidden counts
// hidden entries alone.
bool filterHasEntries(const std::vector<GameEntry>& games, LibraryFilter filter) {
    switch (filter) {
    case LibraryFilter::All:
    case LibraryFilter::Installed:
    case LibraryFilter::Steam:
        return true;
    case LibraryFilter::Hidden:
        return std::any_of(games.begin(), games.end(), [](const GameEntry& g) { return g.hidden; });
    default:
        break;
    }
    // Hidden and missing entries do not count here: a single favorite whose entry is missing does
    // not keep Favorites in the cycle.
    return std::any_of(games.begin(), games.end(), [filter](const GameEntry& g) {
        if (g.hidden || g.missing) return false;
        switch (filter) {
        case LibraryFilter::OtherLaunchers: return isOtherLauncherStore(g.sourceStore);
        case LibraryFilter::ConsoleRoms: return g.sourceStore == "rom";
        case LibraryFilter::AppsEmulators: return g.isAppImage || g.sourceStore == "flatpak";
        case LibraryFilter::Favorites: return g.favorite;
        case LibraryFilter::RecentlyPlayed: return g.lastPlayedEpoch > 0;
        default: return false;
        }
    });
}

// Wraps at both ends. Going back adds kMainViewCount - 1 instead of subtracting 1, because % of a
// negative number is negative in C++: from view 0, (0 + 4) % 5 gives 4.
int cycleView(int view, bool forward) {
    return forward ? (view + 1) % kMainViewCount : (view + kMainViewCount - 1) % kMainViewCount;
}

}  // namespace

// Needs a connected controller as well as input less than 8 seconds old, so unplugging ends it at
// once.
bool QuillonApp::isUsingControllerRecently() const {
    return !gamepad.controllers.empty() && nowSeconds - gamepad.lastInputTime < 8.0;
}

// Input is refused while a launched process runs, so presses meant for a game do not also move the
// interface, and until padCooldownUntil is reached.
bool QuillonApp::canAcceptGamepadInput(double now) const {
    if (!config.enableControllerNav) return false;
    if (runningProcess.running) return false;
    if (now < padCooldownUntil) return false;
    return isWindowFocused();
}

// Checks the contexts from the innermost outwards. The browser, dialog, focused sidebar, other
// views and detail page each end with a return, so a press handled there does not reach the
// context beneath. Much of the work is left as request flags rather than done here.
void QuillonApp::processGamepadNavigation() {
    if (!padInputAccepted || !config.enableControllerNav || gamepad.controllers.empty()) return;
    // A text field being edited keeps the pad out. The context is tested first because GetIO needs
    // one.
    if (ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput) return;

    const PadFrame& pad = padFrame;
    // The light pulse that confirms a step; launchPulse below is the stronger one for starting a
    // game. Both stay silent when rumble feedback is off.
    auto tick = [this] {
        if (config.controllerRumbleFeedback) gamepad.pulseRumble(0x1800, 0x2600, 22);
    };
    auto launchPulse = [this] {
        if (config.controllerRumbleFeedback) gamepad.pulseRumble(0x5000, 0x7000, 55);
    };
    auto saveEntry = [this](const GameEntry& entry) { persist(entry); };
    auto saveSettings = [this] { persistSettings(); };
    // Puts the cursor on the row that is active now, not where it was when the sidebar last had
    // the focus.
    auto goToSidebar = [this] {
        config.showSidebar = true;  // shown, not saved
        sidebarPadFocus = true;
        sidebarCursor = sidebarActiveRow;
        sidebarScrollRequest = true;
    };
    // Clearing padBrowserOpen here makes the next call skip the browser section. A browser that
    // was opened from the dialog asks for the dialog again.
    auto closeBrowser = [this] {
        padBrowserCloseRequest = true;
        padBrowserOpen = false;
        if (padBrowserReturnToModal) addGameModalRequested = true;
    };
    auto toggleFavorite = [&](GameEntry& entry) {
        entry.favorite = !entry.favorite;
        saveEntry(entry);
        tick();
        pushToast((entry.favorite ? "Favorited " : "Unfavorited ") + entry.title, kFavoriteGold, 2.2);
    };
    auto toggleUpscaler = [&](GameEntry& entry) {
        entry.upscalerEnabled = !entry.upscalerEnabled;
        saveEntry(entry);
        tick();
        pushToast(entry.title + ": " + getUpscalerShortLabel(entry) + (entry.upscalerEnabled ? " ON" : " OFF"),
                  entry.upscalerEnabled ? currentTheme().accentLight : toast::kGreyBlue, 2.8);
    };
    auto toggleHidden = [&](GameEntry& entry) {
        entry.hidden = !entry.hidden;
        saveEntry(entry);
        tick();
        if (entry.hidden) pushToast("Moved to Hidden Games: " + entry.title, toast::kAmber, 2.8);
        else pushToast("Restored to Library: " + entry.title, currentTheme().accentLight, 2.8);
    };
    // Call it after detailTab has changed. Tabs other than Saves and Upscaling have nothing to
    // refresh here.
    auto refreshTabCache = [this](int tab) {
        if (tab == int32_t(DetailTab::Saves)) refreshSaveCache();
        if (tab == int32_t(DetailTab::Upscaling)) refreshUpscalerCache(false);
    };
    // Resets zone and action too, so no old focus position survives the page.
    auto closeDetailPage = [this] {
        detailPageOpen = false;
        detailFocusZone = int32_t(DetailFocusZone::Header);
        detailHeaderAction = int32_t(DetailHeaderAction::Play);
    };
    auto switchView = [this](bool forward) {
        currentView = cycleView(currentView, forward);
        if (currentView == int32_t(MainView::SavesHub)) refreshSaveCache();
    };

    // 1. Controller file browser.
    if (padBrowserOpen) {
        // One action per call, with movement ahead of the buttons. In an empty folder movement and
        // A do nothing, but the other buttons still work, so the user can get out.
        const int count = int(padBrowserEntries.size());
        if (pad.navY != 0 && count > 0) {
            padBrowserCursor = std::clamp(padBrowserCursor + pad.navY, 0, count - 1);
            padBrowserScrollToCursor = true;
            tick();
        } else if (pad.a && count > 0 && padBrowserCursor >= 0 && padBrowserCursor < count) {
            // A copy, not a reference: opening a folder refreshes the list this row belongs to
            // while the row is still in use.
            const PadBrowserEntry row = padBrowserEntries[size_t(padBrowserCursor)];
            if (row.isDir) {
                padBrowserDir = row.path;
                refreshPadBrowserEntries();
            } else {
                completePadBrowserSelection(row.path);
            }
            tick();
        } else if (pad.x && padBrowserFolderMode) {
            // In folder mode A still opens folders, so choosing the current one needs its own
            // button.
            completePadBrowserSelection(padBrowserDir);
            tick();
        } else if (pad.y && !padBrowserRoots.empty()) {
            // Steps to the next root and wraps, so with three roots index 2 is followed by 0. The
            // test for empty roots in the condition keeps the modulo from dividing by zero.
            padBrowserRootIndex = (padBrowserRootIndex + 1) % int(padBrowserRoots.size());
            padBrowserDir = padBrowserRoots[size_t(padBrowserRootIndex)].second;
            refreshPadBrowserEntries();
            tick();
        } else if (pad.lb || pad.rb) {
            padBrowserShowHidden = !padBrowserShowHidden;
            refreshPadBrowserEntries();
            tick();
        } else if (pad.b) {
            // B climbs one folder per press. At a root there is no different parent left, and the
            // same button closes the browser.
            const std::string parent = padBrowserParentDir(padBrowserDir);
            if (!parent.empty() && parent != padBrowserDir) {
                padBrowserDir = parent;
                refreshPadBrowserEntries();
            } else {
                closeBrowser();
            }
            tick();
        } else if (pad.start) {
            closeBrowser();
            tick();
        }
        // Returns even when nothing matched, so the views behind the browser do not react.
        return;
    }

    // 2. Add / Install Game dialog: the dialog's own flag, from its last draw
    // (ImGui's popup test by name would hash against the wrong id stack here).
    if (addGameModalOpen) {
        if (pad.lb || pad.rb) {
            // Steps from the tab on display, clamped to 0..3 before the arithmetic. RB on tab 3
            // gives 0, LB on tab 0 gives (0 + 3) % 4 = 3.
            const int shown = std::clamp(int(addGameTabShown), 0, kAddGameTabCount - 1);
            addGameTab = pad.rb ? (shown + 1) % kAddGameTabCount : (shown + kAddGameTabCount - 1) % kAddGameTabCount;
            tick();
        }
        if (pad.b) {
            addGameModalCloseRequest = true;
            tick();
        }
        return;
    }

    // 3.1 Panels.
    if (pad.ls) {
        // Hiding the panel also drops its focus, or the pad would go on steering a list nobody
        // sees. There is no return, so other buttons of the same frame are still handled.
        config.showSidebar = !config.showSidebar;
        if (!config.showSidebar) sidebarPadFocus = false;
        saveSettings();
        tick();
        pushToast(config.showSidebar ? "Explorer panel shown" : "Explorer panel hidden", currentTheme().accentLight,
                  1.8);
    }
    if (pad.rs) {
        config.showInspector = !config.showInspector;
        saveSettings();
        tick();
        pushToast(config.showInspector ? "Info panel shown" : "Info panel hidden", currentTheme().accentLight, 1.8);
    }

    // 3.2 Sidebar focus.
    if (sidebarPadFocus && !config.showSidebar) sidebarPadFocus = false;
    if (sidebarPadFocus) {
        // The row count is tested first because std::clamp is undefined when its upper bound, here
        // sidebarRowCount - 1, is below the lower one.
        if (pad.navY != 0 && sidebarRowCount > 0) {
            sidebarCursor = std::clamp(sidebarCursor + pad.navY, 0, sidebarRowCount - 1);
            sidebarScrollRequest = true;
            tick();
        } else if (pad.a) {
            // The row is not resolved here; a flag asks for it. The focus stays in the sidebar, so
            // several rows can be tried in turn.
            sidebarActivateRequest = true;
            scrollToSelection = true;
            installedBarFocus = false;
            tick();
        } else if (pad.navX > 0 || pad.b) {
            sidebarPadFocus = false;
            tick();
        } else if (pad.start) {
            sidebarPadFocus = false;
            addGameModalRequested = true;
            tick();
        }
        return;
    }

    // Stays valid for the rest of the function, since each later branch that changes currentView
    // returns.
    const bool inLibrary = currentView == int32_t(MainView::Library);

    // 3.3 Back.
    if (pad.b) {
        // B goes back one level per press: from another view to the library, from the detail
        // content to its tabs, then out of the page. In the plain grid it falls through, where the
        // Installed-folders bar may still use it. With a popup open nothing happens here, so the
        // view behind it stays.
        if (!inLibrary) {
            if (anyPopupOpen) return;
            currentView = int32_t(MainView::Library);
            tick();
            return;
        }
        if (detailPageOpen) {
            if (moreMenuOpen || anyPopupOpen) return;
            if (detailFocusZone == int32_t(DetailFocusZone::Content)) {
                detailFocusZone = int32_t(DetailFocusZone::Tabs);
                // Takes the ImGui focus off every window, so its own navigation does not keep
                // moving inside the content while the tabs have the pad.
                if (ImGui::GetCurrentContext()) ImGui::SetWindowFocus(nullptr);
            } else {
                closeDetailPage();
            }
            tick();
            return;
        }
    }

    // 3.4 Start opens the Add / Install Game dialog.
    if (pad.start) {
        addGameModalRequested = true;
        tick();
        return;
    }

    // 3.5 Other views: ImGui drives their controls.
    if (!inLibrary) {
        const bool next = pad.rb || pad.rt;
        const bool previous = pad.lb || pad.lt;
        if (next || previous) {
            // Forward wins when buttons for both directions are down.
            switchView(next);
            tick();
        } else if (pad.back) {
            goToSidebar();
            tick();
        }
        return;
    }

    // 3.6 Detail page.
    if (detailPageOpen) {
        // An open menu or popup keeps the pad away from the page beneath it.
        if (moreMenuOpen || anyPopupOpen) return;
        if (pad.lb || pad.rb) {
            // The shoulder buttons wrap round the six tabs, LB on tab 0 giving 5, while left and
            // right in the tab row stop or leave at the ends.
            detailTab = pad.rb ? (detailTab + 1) % kDetailTabCount : (detailTab + kDetailTabCount - 1) % kDetailTabCount;
            refreshTabCache(detailTab);
            // A new tab brings other controls, so content that had the focus must ask for it
            // again. From the header the focus drops to the tabs, where the change shows.
            if (detailFocusZone == int32_t(DetailFocusZone::Content)) detailContentFocusRequest = true;
            else if (detailFocusZone == int32_t(DetailFocusZone::Header)) detailFocusZone = int32_t(DetailFocusZone::Tabs);
            tick();
            return;
        }
        // Must come before the X and Y shortcuts: inside the content those buttons would otherwise
        // toggle the upscaler or favorite while a control is being used.
        if (detailFocusZone == int32_t(DetailFocusZone::Content)) {
            if (pad.back) {
                goToSidebar();
                tick();
            }
            return;
        }
        // Null when the selected id matches no entry. Moving between zones still works then; the
        // entry actions do not.
        GameEntry* entry = findGameById(selectedGameId);
        if (entry && pad.x) {
            toggleUpscaler(*entry);
            return;
        }
        if (entry && pad.y) {
            toggleFavorite(*entry);
            return;
        }
        if (detailFocusZone == int32_t(DetailFocusZone::Tabs)) {
            if (pad.navX < 0) {
                // Left on the first tab leaves for the sidebar. The zone stays Tabs, so the focus
                // is there again on return.
                if (detailTab <= 0) {
                    goToSidebar();
                } else {
                    detailTab -= 1;
                    refreshTabCache(detailTab);
                }
                tick();
            } else if (pad.navX > 0) {
                if (detailTab < kDetailTabCount - 1) {
                    detailTab += 1;
                    refreshTabCache(detailTab);
                    tick();
                }
            } else if (pad.navY < 0) {
                detailFocusZone = int32_t(DetailFocusZone::Header);
                tick();
            } else if (pad.navY > 0 || pad.a) {
                // Also refreshes the tab's cache, so Saves and Upscaling are brought up to date on
                // entry even if the tab did not change.
                detailFocusZone = int32_t(DetailFocusZone::Content);
                detailContentFocusRequest = true;
                refreshTabCache(detailTab);
                tick();
            }
            return;
        }
        // Header zone.
        if (pad.navX < 0) {
            // Same pattern as the tab row: left of the first action lies the sidebar, and More is
            // the right-hand end.
            if (detailHeaderAction <= 0) goToSidebar();
            else detailHeaderAction -= 1;
            tick();
        } else if (pad.navX > 0) {
            if (detailHeaderAction < int32_t(DetailHeaderAction::More)) {
                detailHeaderAction += 1;
                tick();
            }
        } else if (pad.navY > 0) {
            detailFocusZone = int32_t(DetailFocusZone::Tabs);
            tick();
        } else if (entry && pad.a) {
            switch (DetailHeaderAction(detailHeaderAction)) {
            case DetailHeaderAction::Back:
                closeDetailPage();
                tick();
                break;
            case DetailHeaderAction::Hide: toggleHidden(*entry); break;
            case DetailHeaderAction::Upscaler: toggleUpscaler(*entry); break;
            case DetailHeaderAction::Play:
                // A missing game neither starts nor rumbles.
                if (!entry->missing) {
                    launchPulse();
                    launchSelectedGame(*entry);
                }
                break;
            case DetailHeaderAction::Favorite: toggleFavorite(*entry); break;
            case DetailHeaderAction::More:
                moreMenuOpenRequest = true;
                // Set together with the request, so the next call already stops at the menu test
                // above instead of moving the header focus.
                moreMenuOpen = true;
                tick();
                break;
            default: break;
            }
        }
        return;
    }

    // 3.7 Library grid.
    if (pad.lt || pad.rt) {
        switchView(pad.rt);
        tick();
        return;
    }
    if (pad.lb || pad.rb) {
        // Walks at most one full round from the neighbour of the current filter. RB on 3 tries 4
        // to 8, then 0 to 3, so the last candidate is the filter it started from.
        const int old = libraryFilter;
        int f = libraryFilter;
        int found = -1;
        for (int i = 0; i < kLibraryFilterCycle; ++i) {
            f = pad.rb ? (f + 1) % kLibraryFilterCycle : (f + kLibraryFilterCycle - 1) % kLibraryFilterCycle;
            if (filterHasEntries(games, LibraryFilter(f))) {
                found = f;
                break;
            }
        }
        libraryFilter = found >= 0 ? found : old;
        // The cycle does not reach Collection, so leaving by shoulder button also forgets which
        // collection was open.
        activeCollection.clear();
        scrollToSelection = true;
        tick();
    }
    if (pad.back) {
        // Any layout other than 0 goes back to 0.
        config.layoutMode = config.layoutMode == 0 ? 1 : 0;
        saveSettings();
        tick();
    }

    // 3.7.4 Installed-folders bar.
    auto barAction = [&](int index) {
        // Three buttons: the dialog, the folder picker and the games folder in the file manager.
        // The layout is ensured before that folder is opened. Each use takes the focus off the
        // bar.
        if (index == 0) {
            addGameModalRequested = true;
        } else if (index == 1) {
            pendingAddFolderDialog = true;
        } else {
            ensurePortableLayout(rootDir, config);
            openInFileManager(joinPathText(rootDir, config.gamesFolderRel));
        }
        installedBarFocus = false;
        tick();
    };
    // Decides whether the bar takes the rest of this call. With nothing in the grid it must, under
    // any filter, as there is no entry to move to. Otherwise it can hold the focus under Installed
    // alone.
    const bool emptyList = visibleGameIndices.empty();
    bool barRules = false;
    if (emptyList) {
        installedBarFocus = true;
        barRules = true;
    } else if (libraryFilter != int32_t(LibraryFilter::Installed)) {
        installedBarFocus = false;
    } else if (installedBarFocus) {
        barRules = true;
    }
    if (barRules) {
        if (pad.navX < 0) {
            if (installedBarIndex <= 0) {
                installedBarFocus = false;
                goToSidebar();
            } else {
                installedBarIndex -= 1;
            }
            tick();
        } else if (pad.navX > 0) {
            if (installedBarIndex < 2) {
                installedBarIndex += 1;
                tick();
            }
        } else if (!emptyList && (pad.navY > 0 || pad.b)) {
            // Down or B returns to the grid. With an empty list the condition fails, since there
            // is no grid to return to.
            installedBarFocus = false;
            tick();
        } else if (pad.a) {
            barAction(installedBarIndex);
        }
        return;
    }

    // 3.7.5 Grid movement.
    if (pad.navX != 0 || pad.navY != 0) {
        // Finds the selected game's position among the visible ones; g stays -1 when the filter
        // hides it or nothing is selected. Each index is checked against games before use.
        const int count = int(visibleGameIndices.size());
        int g = -1;
        for (int i = 0; i < count; ++i) {
            const int index = visibleGameIndices[size_t(i)];
            if (index >= 0 && size_t(index) < games.size() && games[size_t(index)].id == selectedGameId) {
                g = i;
                break;
            }
        }
        // At least 1, so g % cols cannot divide by zero. The non-grid layout counts as one column,
        // where left leads to the sidebar from every row.
        int cols = gridColumns >= 2 ? gridColumns : 1;
        if (config.layoutMode != 0) cols = 1;
        // With 4 columns, left on position 5 moves to 4; on 4, the start of the second row, it
        // leaves for the sidebar.
        if (pad.navX < 0 && (g <= 0 || g % cols == 0)) {
            goToSidebar();
            tick();
            return;
        }
        // Up from the top row, or with no selection, enters the bar at its middle button.
        if (pad.navY < 0 && libraryFilter == int32_t(LibraryFilter::Installed) && (g < 0 || g < cols)) {
            installedBarFocus = true;
            installedBarIndex = 1;
            tick();
            return;
        }
        // Without a selection any remaining move picks the first entry. With 10 entries in 4
        // columns, down from 7 gives 11, cut to 9. The count is above zero here, as an empty list
        // has returned above.
        const int target = g < 0 ? 0 : std::clamp(g + pad.navX + pad.navY * cols, 0, count - 1);
        // At an edge the target equals g, so there is no rumble for a move that did not happen.
        if (target != g) {
            const int index = visibleGameIndices[size_t(target)];
            if (index >= 0 && size_t(index) < games.size()) {
                selectGame(games[size_t(index)].id);
                scrollToSelection = true;
                tick();
            }
        }
    }

    // 3.7.6 Actions on the selected entry.
    GameEntry* entry = findGameById(selectedGameId);
    if (!entry) return;
    if (pad.a) {
        // Opens the page in a fixed state, on Overview with Play focused, and clears menu and
        // focus requests left from an earlier visit.
        detailPageOpen = true;
        detailTab = int32_t(DetailTab::Overview);
        detailFocusZone = int32_t(DetailFocusZone::Header);
        detailHeaderAction = int32_t(DetailHeaderAction::Play);
        moreMenuOpenRequest = false;
        moreMenuOpen = false;
        detailContentFocusRequest = false;
        tick();
    } else if (pad.x && !entry->missing) {
        // In the grid X launches at once, whereas on the detail page it toggles the upscaler. A
        // missing entry can still be opened with A.
        launchPulse();
        launchSelectedGame(*entry);
    } else if (pad.y) {
        toggleFavorite(*entry);
    }
}

}  // namespace ql

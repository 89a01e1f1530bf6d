// A QuillonApp on a throw-away portable folder, with the headless driver.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/app.h"
#include "support/temp_dir.h"
#include "ui/ui_driver.h"

namespace ql::test {

// Points every web service at a closed loopback port for the whole program.
void useDeadServiceBase();

// An entry of the games folder: folder `title`, executable "game.exe".
inline GameEntry localEntry(const std::string& id, const std::string& title) {
    GameEntry e;
    e.id = id;
    e.title = title;
    e.folderRel = title;
    e.exeRel = "game.exe";
    return e;
}

// Steps a test runs around the application's start (the folder is ready).
struct AppStartHooks {
    std::function<void(const std::string& root)> beforeInit;  // lumaro.json written, nothing started
    std::function<void(QuillonApp& app)> afterInit;           // init done, its background work not yet back
};

struct AppFixture {
    TempDir dir;
    std::unique_ptr<HeadlessUi> ui;
    std::unique_ptr<QuillonApp> app;

    // Writes `libraryJson` (when not empty) as lumaro.json, then constructs
    // and starts the application with no window.
    explicit AppFixture(const std::string& libraryJson = std::string(), bool smoke = true,
                        const AppStartHooks& hooks = {});
    ~AppFixture();
    // Shuts the application down and starts a new one on the same folder,
    // as the program's next run.
    void restart();
    std::string root() const { return dir.str(); }
    // Checked at the end: the saver's sweep found no entry an edit changed
    // without naming it. Off for tests that change entries behind the views.
    bool expectNamedEdits = true;

private:
    void start(const AppStartHooks& hooks);
    bool smoke_ = true;
};

}  // namespace ql::test

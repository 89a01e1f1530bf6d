#include "ui/app_fixture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "metadata/service_hosts.h"

namespace ql::test {

void useDeadServiceBase() {
    SetEnvironmentVariableW(L"LUMARO_SERVICE_BASE", L"http://127.0.0.1:9");
}

AppFixture::AppFixture(const std::string& libraryJson, bool smoke, const AppStartHooks& hooks) : smoke_(smoke) {
    useDeadServiceBase();
    if (!libraryJson.empty()) writeFile(dir.sub("lumaro.json"), libraryJson);
    ui = std::make_unique<HeadlessUi>();
    start(hooks);
}

void AppFixture::start(const AppStartHooks& hooks) {
    app = std::make_unique<QuillonApp>();
    app->fontBody = app->fontSmall = app->fontBold = app->fontHeading = app->fontTitle = app->fontDisplay =
        ImGui::GetIO().Fonts->Fonts[0];
    if (hooks.beforeInit) hooks.beforeInit(dir.str());
    app->initAt(nullptr, smoke_, dir.str());
    if (hooks.afterInit) hooks.afterInit(*app);
    app->finishBackgroundWork();  // the start-up scan and the watch's baseline are back
    driveApp(*ui, *app);
}

void AppFixture::restart() {
    app->shutdown();
    app.reset();
    start({});
}

AppFixture::~AppFixture() {
    // Every edit hands over the entries it changed; the saver's sweep is only
    // the net under an edit that forgot to.
    if (expectNamedEdits)
        EXPECT_EQ(app->librarySaver.sweepFoundEntries(), 0u) << "entries changed by an edit that did not name them";
    app->shutdown();
    app.reset();
    ui.reset();
}

}  // namespace ql::test

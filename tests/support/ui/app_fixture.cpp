#include "ui/app_fixture.h"

#include <windows.h>

#include "metadata/service_hosts.h"

namespace ql::test {

void useDeadServiceBase() {
    SetEnvironmentVariableW(L"LUMARO_SERVICE_BASE", L"http://127.0.0.1:9");
}

AppFixture::AppFixture(const std::string& libraryJson, bool smoke) : smoke_(smoke) {
    useDeadServiceBase();
    if (!libraryJson.empty()) writeFile(dir.sub("lumaro.json"), libraryJson);
    ui = std::make_unique<HeadlessUi>();
    start();
}

void AppFixture::start() {
    app = std::make_unique<QuillonApp>();
    app->fontBody = app->fontSmall = app->fontBold = app->fontHeading = app->fontTitle = app->fontDisplay =
        ImGui::GetIO().Fonts->Fonts[0];
    app->initAt(nullptr, smoke_, dir.str());
    app->tickWork.finish();  // the start-up scan and the watch's baseline are back
    driveApp(*ui, *app);
}

void AppFixture::restart() {
    app->shutdown();
    app.reset();
    start();
}

AppFixture::~AppFixture() {
    app->shutdown();
    app.reset();
    ui.reset();
}

}  // namespace ql::test

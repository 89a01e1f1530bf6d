/*
 * Runs ImGui frame by frame with no backend and keeps a copy of what each frame produced. Input
 * helpers queue events on the context's IO and then run a frame, since ImGui applies queued events
 * in NewFrame. Each frame empties the shared hook capture, lets the draw callback refill it
 * through the hooks, and copies it into the object, where find and findAll search. The pointers
 * those two return last only until the next frame.
 */
#include "ui/ui_driver.h"

#include "imgui_internal.h"

#include "app/app.h"
#include "ui/ui_hooks.h"

namespace ql::test {

std::string visibleLabel(const std::string& label) {
    const size_t cut = label.find("##");
    return cut == std::string::npos ? label : label.substr(0, cut);
}

ImGuiContext* createContextWithoutIni() {
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx);
    ImGui::GetIO().IniFilename = nullptr;
    return ctx;
}

HeadlessUi::HeadlessUi(ImVec2 displaySize, bool defaultFont) {
    ctx_ = createContextWithoutIni();
    ImGuiIO& io = ImGui::GetIO();
    io.LogFilename = nullptr;
    io.DisplaySize = displaySize;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    if (defaultFont) io.Fonts->AddFontDefault();
    // ImGui calls the item hooks only while this is set; without it items_ stays empty and find
    // matches nothing.
    ctx_->TestEngineHookItems = true;
}

HeadlessUi::~HeadlessUi() {
    ImGui::DestroyContext(ctx_);
}

void HeadlessUi::frame(float dt) {
    ImGui::SetCurrentContext(ctx_);
    ImGui::GetIO().DeltaTime = dt;
    now_ += dt;
    if (before_) before_();
    hookCapture().clear();
    ImGui::NewFrame();
    if (captureText_) ImGui::LogToBuffer();
    if (draw_) draw_();
    if (captureText_) {
        // Read before LogFinish, which empties the log buffer.
        text_ = ctx_->LogBuffer.c_str();
        ImGui::LogFinish();
    } else {
        text_.clear();
    }
    ImGui::Render();
    items_ = hookCapture().items;
    texts_ = hookCapture().texts;
    grabs_ = hookCapture().grabs;
}

const UiItem* HeadlessUi::find(const std::string& label) const {
    // Two passes, so an exact label beats an earlier partial one: with "Play##a" before "Play",
    // find("Play") returns the second.
    for (const auto& it : items_)
        if (it.label == label) return &it;
    for (const auto& it : items_)
        if (!it.label.empty() && visibleLabel(it.label) == label) return &it;
    return nullptr;
}

std::vector<const UiItem*> HeadlessUi::findAll(const std::string& part) const {
    std::vector<const UiItem*> out;
    for (const auto& it : items_)
        if (visibleLabel(it.label).find(part) != std::string::npos) out.push_back(&it);
    return out;
}

void HeadlessUi::hover(ImVec2 pos) {
    ImGui::SetCurrentContext(ctx_);
    ImGui::GetIO().AddMousePosEvent(pos.x, pos.y);
    frame();
}

void HeadlessUi::clickAt(ImVec2 pos, int button) {
    hover(pos);
    ImGui::GetIO().AddMouseButtonEvent(button, true);
    frame();
    ImGui::GetIO().AddMouseButtonEvent(button, false);
    frame();
}

void HeadlessUi::doubleClickAt(ImVec2 pos) {
    hover(pos);
    // Press and release get a frame each, so the two presses lie 0.02 s apart.
    for (int i = 0; i < 2; ++i) {
        ImGui::GetIO().AddMouseButtonEvent(0, true);
        frame(0.01f);
        ImGui::GetIO().AddMouseButtonEvent(0, false);
        frame(0.01f);
    }
}

void HeadlessUi::passDoubleClickTime() {
    ImGui::SetCurrentContext(ctx_);
    frame(ImGui::GetIO().MouseDoubleClickTime + 0.05f);
    frame();
}

bool HeadlessUi::click(const std::string& label) {
    const UiItem* item = find(label);
    if (!item) return false;
    // The centre is taken before clickAt runs frames, which replace items_ and leave `item`
    // dangling.
    clickAt(item->center());
    return true;
}

void HeadlessUi::typeText(const std::string& utf8) {
    ImGui::SetCurrentContext(ctx_);
    ImGui::GetIO().AddInputCharactersUTF8(utf8.c_str());
    frame();
}

void HeadlessUi::pressKey(ImGuiKey key) {
    ImGui::SetCurrentContext(ctx_);
    ImGui::GetIO().AddKeyEvent(key, true);
    frame();
    ImGui::GetIO().AddKeyEvent(key, false);
    frame();
}

void HeadlessUi::scrollWheel(ImVec2 pos, float dy, float dx) {
    hover(pos);
    ImGui::GetIO().AddMouseWheelEvent(dx, dy);
    frame();
}

void driveApp(HeadlessUi& ui, QuillonApp& app) {
    // Both callbacks hold references, so `app` must outlive the last frame. The clock advances
    // before the tick, so tick and render see the same time.
    ui.setBeforeFrame([&ui, &app] { app.tick(ui.now()); });
    ui.setDraw([&ui, &app] { app.render(ui.now()); });
}

}  // namespace ql::test

/*
 * Clears the window's whole back buffer and draws ImGui's finished draw data over it; showing the
 * buffer is the caller's step.
 */
#include "app/frame_gl.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include "imgui.h"
#include "imgui_impl_opengl3.h"

namespace ql {

void drawImGuiFrameGL(SDL_Window* window) {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    glViewport(0, 0, w, h);
    glClearColor(0.078f, 0.082f, 0.09f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace ql

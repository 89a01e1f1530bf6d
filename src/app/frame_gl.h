// Puts the ImGui frame just built on the window's back buffer.
#pragma once

struct SDL_Window;

namespace ql {

// Viewport = the window's drawable size, the launcher's clear colour, then
// ImGui's draw data through the OpenGL 3 backend. Call after ImGui::Render.
void drawImGuiFrameGL(SDL_Window* window);

}  // namespace ql

// The table of named states and what they share with the program running
// them (the screenshot program, the headless layout check).
#include "screen_states.h"

#include <cfloat>

namespace ql::screens {

std::vector<ScreenState>& registry() {
    static std::vector<ScreenState> states;
    return states;
}

namespace {
std::string g_root;
ImVec2 g_pointer(-FLT_MAX, -FLT_MAX);
}  // namespace

const std::string& fixtureRoot() { return g_root; }
void setFixtureRoot(const std::string& root) { g_root = root; }

void setPointer(float x, float y) { g_pointer = ImVec2(x, y); }
void resetPointer() { g_pointer = ImVec2(-FLT_MAX, -FLT_MAX); }
ImVec2 pointer() { return g_pointer; }

}  // namespace ql::screens

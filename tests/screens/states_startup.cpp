// The window as it opens, in the green and the crimson theme.
#include "app/app.h"
#include "screen_states.h"

namespace ql::screens {
namespace {

Register startupGreen("startup_theme0", [](QuillonApp& app) {
    app.config.themePreset = 0;
    app.applyTheme();
});
Register startupCrimson("startup_theme1", [](QuillonApp& app) {
    app.config.themePreset = 1;
    app.applyTheme();
});

}  // namespace
}  // namespace ql::screens

// The window as it opens, in the green and the crimson theme, and with a
// library that could not be read (the notice with its Retry button).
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

Register startupReadOnly(
    "startup_library_read_only",
    [](QuillonApp& app) {
        app.libraryReadOnly = true;
        app.libraryReadOnlyMessage =
            "lumaro.json could not be read (another program may be using it). Nothing is saved until it has been read.";
    },
    6, {},
    [](QuillonApp& app) {
        app.libraryReadOnly = false;
        app.libraryReadOnlyMessage.clear();
    });

}  // namespace
}  // namespace ql::screens

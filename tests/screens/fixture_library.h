// The screenshot program's portable folder: entries of every kind the
// screens tell apart, titles in several scripts, generated cover and banner art.
#pragma once

#include <string>

namespace ql {
class QuillonApp;
}

namespace ql::screens {

// Builds (afresh) the fixture folder at `root`. False with `error` on failure.
bool buildFixtureLibrary(const std::string& root, std::string& error);

// What the library file does not keep (a Steam update pending or running, a
// missing game): set on the started application.
void markFixtureRuntimeState(QuillonApp& app);

}  // namespace ql::screens

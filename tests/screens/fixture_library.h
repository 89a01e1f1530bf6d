// The screenshot program's portable folder: a dozen entries of every kind
// with generated cover and banner art.
#pragma once

#include <string>

namespace ql::screens {

// Builds (afresh) the fixture folder at `root`. False with `error` on failure.
bool buildFixtureLibrary(const std::string& root, std::string& error);

}  // namespace ql::screens

#pragma once
// Tests that need what a host may lack (symbolic links, a display, Wine, a
// host program) skip without it when run by hand. Under the test command
// (scripts/test.sh sets LUMARO_REQUIRE_CAPABILITIES=1) the lack fails the
// test instead, so a host that loses a capability cannot turn tests into
// silent skips.

#include <gtest/gtest.h>

#include <string>

namespace ql::test {

// True when the run requires every capability (LUMARO_REQUIRE_CAPABILITIES=1).
bool capabilitiesRequired();
// Marks the running test skipped, or failed (fatally) when required.
void missingCapability(const std::string& why);

}  // namespace ql::test

// Ends the test: skipped, or failed under the test command. `why` names what
// is missing ("cannot create symbolic links here").
#define LUMARO_SKIP_WITHOUT(why) return ::ql::test::missingCapability(why)

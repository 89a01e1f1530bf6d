/*
 * Decides from an environment variable whether a missing host feature fails or skips a test.
 */
#include "support/capability.h"

#include <windows.h>

namespace ql::test {

bool capabilitiesRequired() {
    wchar_t value[8] = {};
    const DWORD n = GetEnvironmentVariableW(L"LUMARO_REQUIRE_CAPABILITIES", value, 8);
    return n > 0 && n < 8 && value[0] == L'1';
}

void missingCapability(const std::string& why) {
    // GTEST_FAIL returns, so the skip below is not reached.
    if (capabilitiesRequired()) GTEST_FAIL() << "required under the test command: " << why;
    GTEST_SKIP() << why;
}

}  // namespace ql::test

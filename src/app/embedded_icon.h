// The launcher logo compiled into the program (the window icon and the
// logo texture).
#pragma once

#include <cstddef>

namespace ql {

const unsigned char* embeddedIconPng();
size_t embeddedIconPngSize();

}  // namespace ql

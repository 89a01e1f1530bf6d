#include "app/embedded_icon.h"

#include "lumaro_icon_png.h"  // drawn by tools/artgen at build time

namespace ql {

const unsigned char* embeddedIconPng() { return QL_ICON_PNG_DATA; }
size_t embeddedIconPngSize() { return sizeof(QL_ICON_PNG_DATA); }

}  // namespace ql

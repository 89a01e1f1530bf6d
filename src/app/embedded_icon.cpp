#include "app/embedded_icon.h"

#if LUMARO_HAVE_ART_HEADER
#include "lumaro_icon_png.h"
#endif

namespace ql {

#if LUMARO_HAVE_ART_HEADER
const unsigned char* embeddedIconPng() { return QL_ICON_PNG_DATA; }
size_t embeddedIconPngSize() { return sizeof(QL_ICON_PNG_DATA); }
#else
const unsigned char* embeddedIconPng() { return nullptr; }
size_t embeddedIconPngSize() { return 0; }
#endif

}  // namespace ql

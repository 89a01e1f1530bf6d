// A fixed text buffer edited in place by ImGui text inputs. Every fill cuts
// on a UTF-8 character boundary, so nothing invalid reaches the library file.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "library/utf8_text.h"

namespace ql {

template <size_t N>
struct TextBuffer {
    static_assert(N > 1, "a text buffer holds at least one byte of text");
    char bytes[N] = {};

    void assign(std::string_view text) {
        const size_t n = utf8PrefixLength(text, N - 1);
        std::memcpy(bytes, text.data(), n);
        bytes[n] = '\0';
    }
    TextBuffer& operator=(std::string_view text) { assign(text); return *this; }
    void clear() { bytes[0] = '\0'; }

    char* data() { return bytes; }
    const char* c_str() const { return bytes; }
    static constexpr size_t capacity() { return N; }
    bool empty() const { return bytes[0] == '\0'; }
    std::string str() const { return std::string(bytes); }
    // What an edited buffer holds as text, with a sequence ImGui cut at the
    // buffer's end dropped.
    std::string validStr() const { return utf8Truncate(std::string_view(bytes), N - 1); }
};

}  // namespace ql

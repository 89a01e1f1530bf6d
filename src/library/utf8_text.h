// Byte-count cuts of UTF-8 text that never split a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ql {

// The longest prefix of `text` of at most `maxBytes` bytes that ends on a
// character boundary (an incomplete trailing sequence is dropped).
size_t utf8PrefixLength(std::string_view text, size_t maxBytes);
std::string utf8Truncate(std::string_view text, size_t maxBytes);

// Whether every byte belongs to a well-formed sequence.
bool isValidUtf8(std::string_view text);

}  // namespace ql

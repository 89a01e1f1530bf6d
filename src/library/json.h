// The launcher's own JSON value, reader and writer. Used for the library file
// and for every JSON reply and manifest the program reads. Failures are plain
// false results; nothing throws.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ql {

enum class JsonType : int32_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

// Every value holds all six members; only the one matching `type` means anything.
// Object members live in an ordered map, so written keys come out sorted by
// their bytes (std::less<> also lets callers look keys up without building a
// std::string). Values are moved, never copied.
struct JsonValue {
    JsonType type = JsonType::Null;
    bool boolValue = false;
    double numberValue = 0;
    std::string stringValue;
    std::vector<JsonValue> arrayItems;
    std::map<std::string, JsonValue, std::less<>> objectMembers;

    JsonValue() = default;
    JsonValue(JsonValue&&) = default;
    JsonValue& operator=(JsonValue&&) = default;
    JsonValue(const JsonValue&) = delete;
    JsonValue& operator=(const JsonValue&) = delete;
    ~JsonValue() = default;

    // Member readers: the default unless this is an Object holding `key` with
    // a member of the asked kind. No conversion between kinds.
    std::string getStr(const std::string& key, const std::string& def) const;
    // Truncated toward zero; NaN and values outside int64 give INT64_MIN.
    int64_t getInt(const std::string& key, int64_t def) const;
    bool getBool(const std::string& key, bool def) const;
    double getNum(const std::string& key, double def) const;
    // True when this is an Object holding `key`, whatever the member's kind.
    bool has(const std::string& key) const;
};

// The number-to-integer rule of getInt, for callers that hold the member:
// truncation toward zero; NaN and values outside int64 give INT64_MIN.
int64_t jsonNumberToInt64(double v);

// Deepest nesting of Arrays and Objects the reader accepts (replies from the
// network are parsed with it, so recursion must stay bounded).
constexpr int kJsonMaxDepth = 512;

// Recursive-descent reader over text that must outlive it: a string, or any
// run of bytes (a mapped file), read in place and never past its size (no
// terminating NUL is needed).
// Use: JsonParser p{&text, 0}; JsonValue v; if (p.parseVal(v) && v.type == JsonType::Object) ...
// Text after the first value is not examined.
struct JsonParser {
    const char* data = nullptr;
    size_t size = 0;
    uint64_t pos = 0;  // byte index of the next character to read
    int depth = 0;     // current nesting, checked against kJsonMaxDepth

    JsonParser(const std::string* text, uint64_t at) : data(text->data()), size(text->size()), pos(at) {}
    JsonParser(std::string_view text, uint64_t at) : data(text.data()), size(text.size()), pos(at) {}

    // Reads one value at `pos` (white space skipped first); `pos` ends just behind it.
    bool parseVal(JsonValue& out);
    // Reads one double-quoted string at `pos` into `out` (cleared first).
    bool parseStr(std::string& out);
    // Skips white space at `pos`; true when a character follows. Inline for
    // the common case, a value or a separator right at `pos`.
    bool skipSpace() {
        if (pos < size && static_cast<unsigned char>(data[pos]) > ' ') return true;
        return skipSpaceRun();
    }

    // Reads one key-like string at `pos`: a view of the text itself when it
    // holds no escape, else of `decoded`. Accepts exactly what parseStr does.
    bool parseKey(std::string_view& out, std::string& decoded);

    // Streaming reads of a large document whose shape the caller knows,
    // accepting exactly what parseVal accepts without building the value:
    // parseObject calls member(key, parser) after each key (a string_view,
    // valid during the call) and its colon,
    // parseArray calls item(parser) at each item; the callback reads one
    // value (parseVal, parseObject, ...) and returns false to fail.
    template <class Member>
    bool parseObject(Member&& member);
    template <class Item>
    bool parseArray(Item&& item);

private:
    bool skipSpaceRun();
    // Opens an Object or Array at `pos` ('{' or '['), minding the depth limit.
    bool enter(char open);
    // Gives back one level of depth when the Object or Array it guards ends.
    struct DepthGuard {
        int& depth;
        ~DepthGuard() { --depth; }
    };
};

template <class Member>
bool JsonParser::parseObject(Member&& member) {
    if (!enter('{')) return false;
    const DepthGuard leave{depth};
    const char* s = data;
    if (!skipSpace()) return false;
    if (s[pos] == '}') {
        ++pos;
        return true;
    }
    std::string decoded;
    std::string_view key;
    for (;;) {
        if (!skipSpace() || !parseKey(key, decoded)) return false;
        if (!skipSpace() || s[pos] != ':') return false;
        ++pos;
        if (!member(key, *this)) return false;
        if (!skipSpace()) return false;
        if (s[pos] == ',') {
            ++pos;
            continue;
        }
        if (s[pos] == '}') {
            ++pos;
            return true;
        }
        return false;
    }
}

template <class Item>
bool JsonParser::parseArray(Item&& item) {
    if (!enter('[')) return false;
    const DepthGuard leave{depth};
    const char* s = data;
    if (!skipSpace()) return false;
    if (s[pos] == ']') {
        ++pos;
        return true;
    }
    for (;;) {
        if (!item(*this)) return false;
        if (!skipSpace()) return false;
        if (s[pos] == ',') {
            ++pos;
            if (pos >= size) return false;
            continue;
        }
        if (s[pos] == ']') {
            ++pos;
            return true;
        }
        return false;
    }
}

// Appends the text of `value` indented for nesting level `depth` (0 for a
// document): two spaces per level, one member or item per line, no final line
// feed. Non-finite numbers are written as null so the output always reads back.
void jsonDumpImpl(const JsonValue& value, std::string& out, int depth);

// `s` as a quoted JSON string literal.
std::string jsonEscape(const std::string& s);

// The pieces jsonDumpImpl writes with, for writers that stream a large
// document without building values first (the library file): a quoted string
// literal, and a number (whole values as integers, others like "%.6g",
// non-finite ones as null).
void jsonAppendString(std::string& out, const std::string& s);
void jsonAppendNumber(std::string& out, double v);

}  // namespace ql

// JSON value readers, the recursive-descent reader and the indenting writer.
//
// Sections: member readers / reader / writer.

#include "library/json.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>

namespace ql {

namespace {

// Bounds of the int64 range as doubles: [-2^63, 2^63). Every double inside it
// truncates to an int64 without undefined behaviour.
constexpr double kInt64Low = -9223372036854775808.0;
constexpr double kInt64High = 9223372036854775808.0;

// Eight bytes at a time: true when any byte of `w` is a double quote or a
// backslash (and, with `controls`, below 0x20). Borrows only spread from a
// byte that matches, so the answer for the word as a whole is exact.
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;
// The lowest byte flagged is always one that matches, so its place in the
// word is exact (bytes are read little-endian).
inline uint64_t careBits(uint64_t w, bool controls) {
    const uint64_t quote = w ^ (kOnes * '"');
    const uint64_t slash = w ^ (kOnes * '\\');
    uint64_t hit = ((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash);
    if (controls) hit |= (w - kOnes * 0x20) & ~w;
    return hit & kHighBits;
}

// Index of the first byte at or after `i` that may need care, scanning whole
// words first; the caller checks the byte itself.
inline size_t skipPlainBytes(const char* data, size_t i, size_t n, bool controls) {
    while (i + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, data + i, 8);
        if (const uint64_t hit = careBits(w, controls)) return i + static_cast<size_t>(std::countr_zero(hit) / 8);
        i += 8;
    }
    return i;
}

const JsonValue* findMember(const JsonValue& v, const std::string& key) {
    if (v.type != JsonType::Object) return nullptr;
    auto it = v.objectMembers.find(key);
    return it == v.objectMembers.end() ? nullptr : &it->second;
}

}  // namespace

// --- Member readers ---

std::string JsonValue::getStr(const std::string& key, const std::string& def) const {
    const JsonValue* m = findMember(*this, key);
    return (m && m->type == JsonType::String) ? m->stringValue : def;
}

int64_t jsonNumberToInt64(double v) {
    if (!(v >= kInt64Low && v < kInt64High)) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

int64_t JsonValue::getInt(const std::string& key, int64_t def) const {
    const JsonValue* m = findMember(*this, key);
    if (!m || m->type != JsonType::Number) return def;
    return jsonNumberToInt64(m->numberValue);
}

bool JsonValue::getBool(const std::string& key, bool def) const {
    const JsonValue* m = findMember(*this, key);
    return (m && m->type == JsonType::Bool) ? m->boolValue : def;
}

double JsonValue::getNum(const std::string& key, double def) const {
    const JsonValue* m = findMember(*this, key);
    return (m && m->type == JsonType::Number) ? m->numberValue : def;
}

bool JsonValue::has(const std::string& key) const { return findMember(*this, key) != nullptr; }

// --- Reader ---

namespace {

inline bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A character that is not a hexadecimal digit counts as 0.
unsigned hexValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return 0;
}

unsigned readHex4(const char* s, size_t at) {
    return (hexValue(s[at]) << 12) | (hexValue(s[at + 1]) << 8) | (hexValue(s[at + 2]) << 4) | hexValue(s[at + 3]);
}

void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Bytes strtod's subject sequences are made of (decimal, hexadecimal,
// "inf", "nan(chars)").
inline bool isNumberByte(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' || c == '-' ||
           c == '_' || c == '(' || c == ')';
}

// The longest prefix at `begin` that strtod would accept (the caller has
// checked it starts with '-' or a digit). Returns the end of the accepted text,
// or nullptr when nothing is accepted. Works without the C locale.
const char* readNumber(const char* begin, const char* end, double& value) {
    const char* p = begin;
    const bool negative = *p == '-';
    if (negative) ++p;

    const bool hex = p + 1 < end && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    if (!hex && p < end && isDigit(*p)) {
        // Plain integers (the bulk of every library file): exact and fast.
        uint64_t whole = 0;
        const char* q = p;
        while (q < end && isDigit(*q) && q - p < 19) whole = whole * 10 + static_cast<uint64_t>(*q++ - '0');
        if (q == end || (!isDigit(*q) && *q != '.' && *q != 'e' && *q != 'E')) {
            const double d = static_cast<double>(whole);
            value = negative ? -d : d;
            return q;
        }
    }
    if (hex) {
        double d = 0;
        // from_chars takes a '-' of its own, strtod none after the prefix.
        std::from_chars_result r{p + 2, std::errc::invalid_argument};
        if (p + 2 < end && p[2] != '-') r = std::from_chars(p + 2, end, d, std::chars_format::hex);
        if (r.ec == std::errc()) {
            value = negative ? -d : d;
            return r.ptr;
        }
        if (r.ec != std::errc::result_out_of_range) {
            // "0x" without hex digits: strtod takes the "0" alone.
            value = negative ? -0.0 : 0.0;
            return p + 1;
        }
    } else {
        // Decimal forms, and "-inf" / "-nan" behind the minus sign.
        double d = 0;
        auto r = std::from_chars(begin, end, d, std::chars_format::general);
        if (r.ec == std::errc()) {
            value = d;
            return r.ptr;
        }
        if (r.ec != std::errc::result_out_of_range) return nullptr;
    }
    // Overflow and underflow: strtod gives infinity or the nearest tiny value.
    // The text need not end in a NUL, so strtod reads a copy of the run of
    // bytes a number can be made of (it never reads past such a run).
    size_t run = 0;
    while (begin + run < end && isNumberByte(begin[run])) ++run;
    std::string token(begin, run);
    char* stop = nullptr;
    value = std::strtod(token.c_str(), &stop);
    if (stop == token.c_str()) return nullptr;
    return begin + (stop - token.c_str());
}

}  // namespace

bool JsonParser::parseStr(std::string& out) {
    const char* s = data;
    const size_t n = size;
    if (pos >= n || s[pos] != '"') return false;
    ++pos;
    out.clear();
    for (;;) {
        const size_t start = pos;
        pos = skipPlainBytes(s, pos, n, false);
        while (pos < n && s[pos] != '"' && s[pos] != '\\') ++pos;
        out.append(s + start, pos - start);
        if (pos >= n) return false;
        if (s[pos] == '"') {
            ++pos;
            return true;
        }
        ++pos;  // the backslash
        if (pos >= n) {
            out.push_back('\\');
            return false;
        }
        const char e = s[pos++];
        switch (e) {
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                if (n - pos < 4) break;  // too short: the escape yields nothing
                unsigned cp = readHex4(s, pos);
                pos += 4;
                // A high surrogate directly followed by a low one is one character.
                if (cp >= 0xD800 && cp <= 0xDBFF && n - pos >= 6 && s[pos] == '\\' && s[pos + 1] == 'u') {
                    const unsigned low = readHex4(s, pos + 2);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        pos += 6;
                    }
                }
                appendUtf8(out, cp);
                break;
            }
            default: out.push_back(e); break;
        }
    }
}

bool JsonParser::parseKey(std::string_view& out, std::string& decoded) {
    if (pos >= size || data[pos] != '"') return false;
    const size_t start = pos + 1;
    size_t end = skipPlainBytes(data, start, size, false);
    while (end < size && data[end] != '"' && data[end] != '\\') ++end;
    if (end < size && data[end] == '"') {
        out = std::string_view(data + start, end - start);
        pos = end + 1;
        return true;
    }
    // An escape (or no end): the full reader decides.
    if (!parseStr(decoded)) return false;
    out = decoded;
    return true;
}

bool JsonParser::skipSpaceRun() {
    while (pos < size) {
        const char c = data[pos];
        if (c == ' ' && size - pos >= 8) {
            // Indentation: a run of blanks measured a word at a time.
            uint64_t w;
            std::memcpy(&w, data + pos, 8);
            w ^= kOnes * ' ';
            pos += w ? static_cast<uint64_t>(std::countr_zero(w) / 8) : 8;
            continue;
        }
        if (!isJsonSpace(c)) break;
        ++pos;
    }
    return pos < size;
}

bool JsonParser::enter(char open) {
    if (!skipSpace() || data[pos] != open || depth >= kJsonMaxDepth) return false;
    ++depth;
    ++pos;
    return true;
}

bool JsonParser::parseVal(JsonValue& out) {
    const char* s = data;
    const size_t n = size;
    auto skipSpace = [this] { JsonParser::skipSpace(); };

    skipSpace();
    if (pos >= n) return false;
    const char c = s[pos];

    if (c == '{' || c == '[') {
        if (depth >= kJsonMaxDepth) return false;
        ++depth;
        const DepthGuard leave{depth};
        ++pos;
        if (c == '{') {
            out.type = JsonType::Object;
            out.objectMembers.clear();
            auto& members = out.objectMembers;
            skipSpace();
            if (pos < n && s[pos] == '}') {
                ++pos;
                return true;
            }
            std::string key;
            for (;;) {
                skipSpace();
                if (pos >= n) return false;
                if (!parseStr(key)) return false;
                skipSpace();
                if (pos >= n || s[pos] != ':') return false;
                ++pos;
                // Keys of our own files come sorted: append at the end without a search.
                JsonValue* slot;
                if (members.empty() || members.rbegin()->first < key) {
                    slot = &members.emplace_hint(members.end(), std::move(key), JsonValue())->second;
                } else {
                    auto [it, inserted] = members.try_emplace(std::move(key));
                    if (!inserted) it->second = JsonValue();  // the last of repeated keys wins
                    slot = &it->second;
                }
                if (!parseVal(*slot)) return false;
                skipSpace();
                if (pos >= n) return false;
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
        out.type = JsonType::Array;
        out.arrayItems.clear();
        skipSpace();
        if (pos >= n) return false;
        if (s[pos] == ']') {
            ++pos;
            return true;
        }
        for (;;) {
            out.arrayItems.emplace_back();
            if (!parseVal(out.arrayItems.back())) return false;
            skipSpace();
            if (pos >= n) return false;
            if (s[pos] == ',') {
                ++pos;
                if (pos >= n) return false;
                continue;
            }
            if (s[pos] == ']') {
                ++pos;
                return true;
            }
            return false;
        }
    }

    if (c == '"') {
        out.type = JsonType::String;
        return parseStr(out.stringValue);
    }
    if (n - pos >= 4 && std::memcmp(s + pos, "true", 4) == 0) {
        out.type = JsonType::Bool;
        out.boolValue = true;
        pos += 4;
        return true;
    }
    if (n - pos >= 5 && std::memcmp(s + pos, "false", 5) == 0) {
        out.type = JsonType::Bool;
        out.boolValue = false;
        pos += 5;
        return true;
    }
    if (n - pos >= 4 && std::memcmp(s + pos, "null", 4) == 0) {
        out.type = JsonType::Null;
        pos += 4;
        return true;
    }
    if (c != '-' && !isDigit(c)) return false;
    double value = 0;
    const char* begin = s + pos;
    const char* stop = readNumber(begin, s + n, value);
    if (!stop) return false;
    out.type = JsonType::Number;
    out.numberValue = value;
    pos += static_cast<uint64_t>(stop - begin);
    return true;
}

// --- Writer ---

namespace {

bool needsEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// Most strings need no escape at all: one growth of `out` and one copy.
bool appendPlainString(std::string& out, const std::string& s) {
    const size_t n = s.size();
    size_t i = skipPlainBytes(s.data(), 0, n, true);
    while (i < n && !needsEscape(static_cast<unsigned char>(s[i]))) ++i;
    if (i < n) return false;
    const size_t old = out.size();
    out.resize(old + n + 2);
    char* p = out.data() + old;
    p[0] = '"';
    std::memcpy(p + 1, s.data(), n);
    p[n + 1] = '"';
    return true;
}

}  // namespace

void jsonAppendString(std::string& out, const std::string& s) {
    if (appendPlainString(out, s)) return;
    static const char kHex[] = "0123456789abcdef";
    out.push_back('"');
    size_t runStart = 0;
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        i = skipPlainBytes(s.data(), i, n, true);
        if (i >= n) break;
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (!needsEscape(c)) continue;
        out.append(s, runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default: {
                const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                out.append(esc, 6);
                break;
            }
        }
    }
    out.append(s, runStart, n - runStart);
    out.push_back('"');
}

void jsonAppendNumber(std::string& out, double v) {
    char buf[64];
    if (!std::isfinite(v)) {
        // Not valid JSON as printf spells it: write null so the reader takes it back.
        out += "null";
        return;
    }
    if (v >= kInt64Low && v < kInt64High && static_cast<double>(static_cast<int64_t>(v)) == v) {
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(v));
        out.append(buf, r.ptr);
        return;
    }
    // Same text as "%.6g", without depending on the C runtime's printf.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    out.append(buf, r.ptr);
}

std::string jsonEscape(const std::string& s) {
    std::string out;
    out.reserve(s.size() + 8);
    jsonAppendString(out, s);
    return out;
}

void jsonDumpImpl(const JsonValue& value, std::string& out, int depth) {
    switch (value.type) {
        case JsonType::Null: out += "null"; return;
        case JsonType::Bool: out += value.boolValue ? "true" : "false"; return;
        case JsonType::Number: jsonAppendNumber(out, value.numberValue); return;
        case JsonType::String: jsonAppendString(out, value.stringValue); return;
        case JsonType::Array: {
            if (value.arrayItems.empty()) {
                out += "[]";
                return;
            }
            out += "[\n";
            const size_t count = value.arrayItems.size();
            for (size_t i = 0; i < count; ++i) {
                out.append(2 * static_cast<size_t>(depth + 1), ' ');
                jsonDumpImpl(value.arrayItems[i], out, depth + 1);
                out += i + 1 < count ? ",\n" : "\n";
            }
            out.append(2 * static_cast<size_t>(depth), ' ');
            out.push_back(']');
            return;
        }
        case JsonType::Object: {
            if (value.objectMembers.empty()) {
                out += "{}";
                return;
            }
            out += "{\n";
            const auto end = value.objectMembers.end();
            for (auto it = value.objectMembers.begin(); it != end;) {
                // Step to the next node before writing this one, so walking the
                // tree overlaps with the writing instead of waiting on memory.
                const auto next = std::next(it);
                out.append(2 * static_cast<size_t>(depth + 1), ' ');
                jsonAppendString(out, it->first);
                out += ": ";
                jsonDumpImpl(it->second, out, depth + 1);
                out += next != end ? ",\n" : "\n";
                it = next;
            }
            out.append(2 * static_cast<size_t>(depth), ' ');
            out.push_back('}');
            return;
        }
    }
}

}  // namespace ql

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "library/json.h"

namespace ql {
namespace {

// Compact one-line picture of a value, for tables: Z null, B0/B1, N<number>,
// S"text", A[...], O{key:value,...}.
std::string describe(const JsonValue& v) {
    switch (v.type) {
        case JsonType::Null: return "Z";
        case JsonType::Bool: return v.boolValue ? "B1" : "B0";
        case JsonType::Number: {
            char buf[64];
            std::snprintf(buf, sizeof buf, "N%.17g", v.numberValue);
            return buf;
        }
        case JsonType::String: return "S\"" + v.stringValue + "\"";
        case JsonType::Array: {
            std::string s = "A[";
            for (size_t i = 0; i < v.arrayItems.size(); ++i) s += (i ? "," : "") + describe(v.arrayItems[i]);
            return s + "]";
        }
        case JsonType::Object: {
            std::string s = "O{";
            bool first = true;
            for (const auto& [k, m] : v.objectMembers) {
                s += (first ? "" : ",") + k + ":" + describe(m);
                first = false;
            }
            return s + "}";
        }
    }
    return "?";
}

struct ParseOutcome {
    bool ok;
    JsonValue value;
    uint64_t pos;
};

ParseOutcome parse(const std::string& text) {
    ParseOutcome r{false, JsonValue(), 0};
    JsonParser p{&text, 0};
    r.ok = p.parseVal(r.value);
    r.pos = p.pos;
    return r;
}

TEST(JsonReader, AcceptedDocuments) {
    struct Case {
        const char* text;
        const char* picture;
        uint64_t endPos;  // where pos stops: just behind the value
    };
    const Case cases[] = {
        {"{}", "O{}", 2},
        {"{ }", "O{}", 3},
        {"[ ]", "A[]", 3},
        {" \t\r\n[1, \"x\" ,true,false,null]", "A[N1,S\"x\",B1,B0,Z]", 29},
        {"{\"b\":[1,{}],\"a\":{\"c\":null}}", "O{a:O{c:Z},b:A[N1,O{}]}", 27},
        {"{\"a\":1,\"a\":2}", "O{a:N2}", 13},                         // the last repeated key wins
        {"{\"z\":1,\"a\":2,\"m\":3}", "O{a:N2,m:N3,z:N1}", 19},       // keys out of order are sorted
        {"{\"a\":1} trailing text", "O{a:N1}", 7},                    // text after the root is left alone
        {"truex", "B1", 4},                                           // only the literal's letters are read
        {"nullify", "Z", 4},
        {"  false", "B0", 7},
        {"\"\"", "S\"\"", 2},
    };
    for (const Case& c : cases) {
        ParseOutcome r = parse(c.text);
        EXPECT_TRUE(r.ok) << c.text;
        EXPECT_EQ(describe(r.value), c.picture) << c.text;
        EXPECT_EQ(r.pos, c.endPos) << c.text;
    }
}

TEST(JsonReader, RejectedDocuments) {
    const char* cases[] = {
        "",          "   \n",      "[1,]",       "{\"a\":1,}",   "{a:1}",     "{\"a\" 1}",  "[truex]",
        "+1",        ".5",         "inf",        "\"abc",        "[",         "{",          "{\"a\":",
        "[1 2]",     "nul",        "[1,",        "{\"a\":1",     "tru",       "{\"a\":1 \"b\":2}",
        "\"\\",      "]",          "-",          "-x",           "[\"a\" \"b\"]",
        "-.",        "-e5",        "- 1",
    };
    for (const char* text : cases) EXPECT_FALSE(parse(text).ok) << "text: " << text;
}

TEST(JsonReader, NumbersFollowTheStandardConversion) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        double value;
        uint64_t endPos;
    };
    const Case cases[] = {
        {"0", 0, 1},
        {"-12", -12, 3},
        {"007", 7, 3},                                  // leading zeros
        {"1.", 1, 2},                                   // '.' without digits
        {"1.5e3", 1500, 5},
        {"2E-2", 0.02, 4},
        {"1e", 1, 1},                                   // an exponent without digits is not taken
        {"1e+", 1, 1},
        {"1.e2", 100, 4},
        {"-.5", -0.5, 3},                               // behind '-' a '.' may come first
        {"12345678901234567890.5", 12345678901234567890.5, 22},
        {"0x10", 16, 4},                                // hexadecimal
        {"-0x1A", -26, 5},
        {"0x", 0, 1},                                   // "0" alone, as strtod takes it
        {"0x-1", 0, 1},                                 // no sign after the hexadecimal prefix
        {"0x+1", 0, 1},
        {"-0x-1", 0, 2},
        {"0x.", 0, 1},
        {"0x.8", 0.5, 4},                               // hexadecimal fractions and exponents
        {"0x1p4", 16, 5},
        {"0x1p", 1, 3},
        {"-infinit", -inf, 4},                          // the longest accepted prefix
        {"-inf", -inf, 4},
        {"-infinity", -inf, 9},
        {"1e400", inf, 5},                              // overflow reads as infinity
        {"-1e400", -inf, 6},
        {"4.9e-330", 0, 8},                             // underflow reads as zero
        {"12345678901234567890123", 1.2345678901234568e22, 23},
        {"9007199254740993", 9007199254740992.0, 16},   // rounded like strtod
        {"0.1", 0.1, 3},
        {"3x", 3, 1},
    };
    for (const Case& c : cases) {
        ParseOutcome r = parse(c.text);
        ASSERT_TRUE(r.ok) << c.text;
        ASSERT_EQ(r.value.type, JsonType::Number) << c.text;
        EXPECT_EQ(r.value.numberValue, c.value) << c.text;
        EXPECT_EQ(r.pos, c.endPos) << c.text;
    }
    ParseOutcome negZero = parse("-0");
    EXPECT_TRUE(std::signbit(negZero.value.numberValue));
    ParseOutcome nan = parse("-nan");
    ASSERT_TRUE(nan.ok);
    EXPECT_TRUE(std::isnan(nan.value.numberValue));
    EXPECT_EQ(nan.pos, 4u);
    struct NanCase {
        const char* text;
        uint64_t endPos;
    };
    for (const NanCase& c : {NanCase{"-nan(abc)", 9}, NanCase{"-nan(", 4}, NanCase{"-NaN,", 4}}) {
        ParseOutcome r = parse(c.text);
        ASSERT_TRUE(r.ok) << c.text;
        EXPECT_TRUE(std::isnan(r.value.numberValue)) << c.text;
        EXPECT_EQ(r.pos, c.endPos) << c.text;
    }
}

TEST(JsonReader, StringEscapes) {
    struct Case {
        std::string text;      // a whole JSON string literal
        std::string expected;  // decoded bytes
    };
    const Case cases[] = {
        {R"("\u00e9")", "\xC3\xA9"},
        {R"("\u20ac")", "\xE2\x82\xAC"},
        {R"("\u12zz")", "\xE1\x88\x80"},                    // a non-hex character counts as 0
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},          // surrogate pair: one character
        {R"("\uD834\uDD1E!")", "\xF0\x9D\x84\x9E!"},
        {R"("\ud83d")", "\xED\xA0\xBD"},                    // a lone surrogate stays by itself
        {R"("\ud83dx")", "\xED\xA0\xBDx"},
        {R"("\ud83d\u0041")", "\xED\xA0\xBD" "A"},          // high + non-low: two characters
        {R"("\ude00\ud83d")", "\xED\xB8\x80\xED\xA0\xBD"},  // low then high: not a pair
        {R"("\u0041\u0100")", "A\xC4\x80"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\"\\\/\q")", "\"\\/q"},                        // any other escaped character stands for itself
        {"\"raw \x01\t\xE6\x97\xA5\"", "raw \x01\t\xE6\x97\xA5"},
        {R"("\u12")", "12"},                                // too short: the escape yields nothing
        {std::string("\"a\\u0000b\"", 10), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        ParseOutcome r = parse(c.text);
        ASSERT_TRUE(r.ok) << c.text;
        EXPECT_EQ(r.value.type, JsonType::String) << c.text;
        EXPECT_EQ(r.value.stringValue, c.expected) << c.text;
        EXPECT_EQ(r.pos, c.text.size()) << c.text;
    }
    // A text ending in quote, backslash, "u12" drops the escape and lacks its closing quote.
    EXPECT_FALSE(parse(R"("\u12)").ok);

    std::string out = "stale";
    std::string text = R"(  "x")";
    JsonParser p{&text, 0};
    EXPECT_FALSE(p.parseStr(out));  // parseStr does not skip white space
    p.pos = 2;
    EXPECT_TRUE(p.parseStr(out));
    EXPECT_EQ(out, "x");
}

// A reader over a run of bytes (a mapped file) stops at its end: bytes that
// lie behind it never change what is read, whatever the document.
TEST(JsonReader, AViewIsReadOnlyUpToItsEnd) {
    const char* texts[] = {
        "{\"a\":[1,\"x\",true,null],\"b\":{}}", "12", "-1.5e3", "1e400", "-1e400", "4.9e-330", "0x1p4",
        "-inf", "-nan(ab", "1e", "\"abc", "\"a\\", "\"\\u12", "[1,", "{\"a\":1", "tru", "nul", "-",
        "12345678901234567890", "9007199254740993", "\"\\ud83d\\ude00\"", "  ", "",
    };
    // Behind the view: bytes that would extend every one of them.
    const std::string after = "9e9)\"}]ue, 1";
    for (const char* text : texts) {
        const std::string whole(text);
        const std::string withMore = whole + after;
        JsonParser full{&whole, 0};
        JsonValue a;
        const bool okFull = full.parseVal(a);
        JsonParser view{std::string_view(withMore.data(), whole.size()), 0};
        JsonValue b;
        const bool okView = view.parseVal(b);
        EXPECT_EQ(okView, okFull) << text;
        if (!okFull || !okView) continue;
        EXPECT_EQ(view.pos, full.pos) << text;
        if (a.type == JsonType::Number && std::isnan(a.numberValue)) {
            EXPECT_TRUE(std::isnan(b.numberValue)) << text;
        } else {
            EXPECT_EQ(describe(b), describe(a)) << text;
        }
    }
}

TEST(JsonReader, NestingIsBounded) {
    auto nested = [](int depth, char open, char close) {
        return std::string(static_cast<size_t>(depth), open) + std::string(static_cast<size_t>(depth), close);
    };
    EXPECT_TRUE(parse(nested(kJsonMaxDepth, '[', ']')).ok);
    EXPECT_FALSE(parse(nested(kJsonMaxDepth + 1, '[', ']')).ok);

    std::string objects;
    for (int i = 0; i < kJsonMaxDepth; ++i) objects += "{\"k\":";
    objects += "1" + std::string(kJsonMaxDepth, '}');
    EXPECT_TRUE(parse(objects).ok);
    EXPECT_FALSE(parse("[" + objects + "]").ok);

    // Hostile input far beyond the limit fails cleanly instead of exhausting the stack.
    EXPECT_FALSE(parse(std::string(1000000, '[')).ok);

    // The depth is counted per level, not per value: siblings do not add up.
    std::string wide = "[";
    for (int i = 0; i < 2000; ++i) wide += std::string(i ? "," : "") + "[[1]]";
    EXPECT_TRUE(parse(wide + "]").ok);
}

TEST(JsonValue, MemberReadersNeverConvertKinds) {
    std::string text = R"({"n":3.9,"neg":-3.9,"s":"text","b":true,"one":1,"z":null,"big":1e19,"low":-9.3e18,
                           "min":-9223372036854775808,"nearMax":9223372036854774784})";
    ParseOutcome r = parse(text);
    ASSERT_TRUE(r.ok);
    const JsonValue& v = r.value;
    const int64_t kMin = std::numeric_limits<int64_t>::min();

    EXPECT_EQ(v.getInt("n", 7), 3);
    EXPECT_EQ(v.getInt("neg", 7), -3);
    EXPECT_EQ(v.getInt("big", 7), kMin);  // out of range
    EXPECT_EQ(v.getInt("low", 7), kMin);
    EXPECT_EQ(v.getInt("min", 7), kMin);  // exactly the smallest int64
    EXPECT_EQ(v.getInt("nearMax", 7), 9223372036854774784);
    EXPECT_EQ(v.getInt("s", 7), 7);
    EXPECT_EQ(v.getInt("b", 7), 7);
    EXPECT_EQ(v.getInt("absent", 7), 7);
    EXPECT_EQ(v.getBool("one", false), false);
    EXPECT_EQ(v.getBool("b", false), true);
    EXPECT_EQ(v.getStr("n", "d"), "d");
    EXPECT_EQ(v.getStr("s", "d"), "text");
    EXPECT_EQ(v.getNum("s", 2.5), 2.5);
    EXPECT_EQ(v.getNum("n", 2.5), 3.9);
    EXPECT_TRUE(v.has("z"));
    EXPECT_FALSE(v.has("absent"));

    ParseOutcome nan = parse(R"({"x":-nan})");
    ASSERT_TRUE(nan.ok);
    EXPECT_EQ(nan.value.getInt("x", 0), kMin);

    // On a value that is not an Object every reader gives its default.
    ParseOutcome arr = parse(R"([{"s":"x"}])");
    EXPECT_EQ(arr.value.getStr("s", "d"), "d");
    EXPECT_FALSE(arr.value.has("s"));
}

JsonValue number(double d) {
    JsonValue v;
    v.type = JsonType::Number;
    v.numberValue = d;
    return v;
}

std::string dump(const JsonValue& v, int depth = 0) {
    std::string out;
    jsonDumpImpl(v, out, depth);
    return out;
}

TEST(JsonWriter, Numbers) {
    struct Case {
        double value;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {2, "2"},
        {2.5, "2.5"},
        {1e20, "1e+20"},
        {0.1 + 0.2, "0.3"},
        {-0.0, "0"},
        {static_cast<double>(0.65f), "0.65"},
        {1234567.5, "1.23457e+06"},
        {1e-7, "1e-07"},
        {-9223372036854775808.0, "-9223372036854775808"},
        {9223372036854775808.0, "9.22337e+18"},  // just outside int64
        {1700000000, "1700000000"},
        {std::nan(""), "null"},                  // non-finite numbers have no JSON form
        {inf, "null"},
        {-inf, "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(dump(number(c.value)), c.text) << c.value;
}

TEST(JsonWriter, EscapesControlBytesOnly) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"a\tb\x01", R"("a\tb\u0001")"},
        {"\x1b", R"("\u001b")"},
        {"\b\f\n\r", R"("\b\f\n\r")"},
        {"q\"b\\", R"("q\"b\\")"},
        {"/\x7F\xE6\x97\xA5\xC3\xA9", "\"/\x7F\xE6\x97\xA5\xC3\xA9\""},
        {std::string("\0", 1), R"("\u0000")"},
        {"", R"("")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jsonEscape(c.in), c.out);
        JsonValue s;
        s.type = JsonType::String;
        s.stringValue = c.in;
        EXPECT_EQ(dump(s), c.out);
    }
}

TEST(JsonWriter, LongStringsAtEveryByteOffset) {
    // Long strings are scanned a word at a time: put each interesting byte at
    // every position of a word and check the text reads back exactly.
    const char mustEscape[] = {'"', '\\', '\n', '\x01', '\x1f', '\0', '\t'};
    const char plain[] = {' ', '!', '#', '[', ']', '/', '\x7f', '\x80', '\xff', '\xc3'};
    for (size_t offset = 0; offset < 18; ++offset) {
        for (char c : mustEscape) {
            const std::string s = std::string(offset, 'a') + c + std::string(12, 'b');
            const std::string text = jsonEscape(s);
            for (size_t i = 1; i + 1 < text.size(); ++i) {
                EXPECT_GE(static_cast<unsigned char>(text[i]), 0x20) << "offset " << offset << " byte " << int(c);
                if (text[i] == '"') {
                    EXPECT_EQ(text[i - 1], '\\') << "offset " << offset;
                }
            }
            ParseOutcome back = parse(text);
            ASSERT_TRUE(back.ok) << text;
            EXPECT_EQ(back.value.stringValue, s) << "offset " << offset << " byte " << int(c);
            EXPECT_EQ(back.pos, text.size());
        }
        for (char c : plain) {
            const std::string s = std::string(offset, 'a') + c + std::string(12, 'b');
            EXPECT_EQ(jsonEscape(s), "\"" + s + "\"") << "offset " << offset << " byte " << int(c);
            EXPECT_EQ(parse("\"" + s + "\"").value.stringValue, s);
        }
    }
}

TEST(JsonWriter, IndentedLayout) {
    JsonValue doc;
    doc.type = JsonType::Object;
    JsonValue& b = doc.objectMembers["b"];
    b.type = JsonType::Array;
    b.arrayItems.push_back(number(1));
    JsonValue& x = b.arrayItems.emplace_back();
    x.type = JsonType::String;
    x.stringValue = "x";
    doc.objectMembers["a"].type = JsonType::Object;
    EXPECT_EQ(dump(doc), "{\n  \"a\": {},\n  \"b\": [\n    1,\n    \"x\"\n  ]\n}");

    // At a deeper level the closing bracket is indented for that level.
    JsonValue arr;
    arr.type = JsonType::Array;
    arr.arrayItems.push_back(number(1));
    EXPECT_EQ(dump(arr, 2), "[\n      1\n    ]");
    JsonValue empty;
    empty.type = JsonType::Array;
    EXPECT_EQ(dump(empty, 3), "[]");
    EXPECT_EQ(dump(JsonValue()), "null");

    // Keys are ordered by unsigned bytes: upper case, then lower case, then non-ASCII.
    JsonValue keys;
    keys.type = JsonType::Object;
    for (const char* k : {"\xC3\xA9", "b", "B", "a", "ab"}) keys.objectMembers[k] = number(0);
    EXPECT_EQ(dump(keys), "{\n  \"B\": 0,\n  \"a\": 0,\n  \"ab\": 0,\n  \"b\": 0,\n  \"\xC3\xA9\": 0\n}");
}

TEST(JsonWriter, OutputAlwaysReadsBack) {
    std::string text = R"({"list":[-inf,1e400,-nan,0.5,"t\u0001\ud83d\ude00"],"k\"ey":{"n":null,"f":false}})";
    ParseOutcome first = parse(text);
    ASSERT_TRUE(first.ok);
    const std::string written = dump(first.value);
    ParseOutcome second = parse(written);
    ASSERT_TRUE(second.ok) << written;
    EXPECT_EQ(describe(second.value), "O{k\"ey:O{f:B0,n:Z},list:A[Z,Z,Z,N0.5,S\"t\x01\xF0\x9F\x98\x80\"]}");
    EXPECT_EQ(dump(second.value), written);
}

}  // namespace
}  // namespace ql

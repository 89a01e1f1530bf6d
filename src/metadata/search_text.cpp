/*
 * Turns raw titles and store HTML into text that can be searched, compared or put in a URL. The
 * exported functions work on copies and share no state, so they can be called in any order. Title
 * cleaning relies on toLowerMeta for its case-blind search and on trimStr between cuts; the HTML
 * conversion ends with the same trim. Work is done byte by byte, so UTF-8 sequences outside
 * removed parts survive the cleaning intact.
 */
#include "metadata/search_text.h"

namespace ql {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Replaces every occurrence of `from`, continuing after the inserted text.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // `from` must not be empty: an empty string is found at every position, so the loop would
    // never end.
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

}  // namespace

std::string toLowerMeta(const std::string& text) {
    std::string out = text;
    // The result has the same length as the input, so an offset found in the lower-case copy also
    // fits the original; cleanGameSearchTitle depends on this.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string trimStr(const std::string& text) {
    size_t start = 0;
    while (start < text.size() && isBlank(text[start])) ++start;
    size_t end = text.size();
    while (end > start && isBlank(text[end - 1])) --end;
    return text.substr(start, end - start);
}

std::string cleanGameSearchTitle(const std::string& title) {
    // Entries must be lower case, as they are looked up in a lower-case copy. A longer phrase
    // stands before its own prefix: with "recomp" first, "recompiled" would leave "iled" behind.
    static const char* const noisePhrases[] = {
        "ultra edition", "recompiled", "recomp", "portable", "windows 11", "windows 10", "win64",
        "win32",         "x64",        "x86",    "gog",      "repack",     "fitgirl",    "dodi",
        "codex",         "plaza",      "enhanced pc", "pc port", "definitive pc",
    };

    std::string text = title;
    // Done before the phrase search so that "windows_10" is recognised as "windows 10".
    for (char& c : text)
        if (c == '_') c = ' ';

    std::string kept;
    // Nesting depths. A closing bracket without an opener leaves the depth at 0 and is dropped; an
    // opener that is never closed drops the rest of the title.
    int paren = 0, square = 0;
    for (char c : text) {
        if (c == '(') {
            ++paren;
        } else if (c == '[') {
            ++square;
        } else if (c == ')') {
            if (paren > 0) --paren;
        } else if (c == ']') {
            if (square > 0) --square;
        } else if (paren == 0 && square == 0) {
            kept.push_back(c);
        }
    }
    text = kept;

    for (const char* phrase : noisePhrases) {
        std::string p = phrase;
        // Searches from the start after each cut, because joining the two sides can form the
        // phrase anew. Each round shortens the text, so the loop ends.
        for (;;) {
            size_t pos = toLowerMeta(text).find(p);
            if (pos == std::string::npos) break;
            text.erase(pos, p.size());
        }
    }

    text = trimStr(text);
    // Trimming after each cut exposes the next separator: "Halo - :" loses ':', then the blank,
    // then '-', and ends as "Halo".
    while (!text.empty() && (text.back() == '-' || text.back() == ':' || text.back() == '|')) {
        text.pop_back();
        text = trimStr(text);
    }
    if (text.empty()) return "";

    std::string collapsed;
    bool pendingBlank = false;
    for (char c : text) {
        if (isBlank(c)) {
            pendingBlank = true;
            continue;
        }
        // A blank is written only once a later character needs it, so a run becomes one space and
        // none is left at the end.
        if (pendingBlank && !collapsed.empty()) collapsed.push_back(' ');
        pendingBlank = false;
        collapsed.push_back(c);
    }
    return trimStr(collapsed);
}

std::string stripHtmlEntitiesAndTags(const std::string& html) {
    std::string out;
    bool inTag = false;
    for (size_t i = 0; i < html.size(); ++i) {
        char c = html[i];
        if (c == '>') {
            inTag = false;
        } else if (c == '<') {
            // Matching the prefix "<br" covers "<br>" and "<br/>" alike. No break is added at the
            // start or after an existing one.
            if (html.compare(i, 3, "<br") == 0 || html.compare(i, 4, "</p>") == 0) {
                if (!out.empty() && out.back() != '\n') out.push_back('\n');
            }
            inTag = true;
        } else if (!inTag) {
            out.push_back(c);
        }
    }

    // Entities are decoded after the tags are gone, so an encoded "&lt;b&gt;" stays in the text as
    // "<b>" instead of being dropped as a tag.
    replaceAll(out, "&quot;", "\"");
    replaceAll(out, "&amp;", "&");
    replaceAll(out, "&apos;", "'");
    replaceAll(out, "&#39;", "'");
    replaceAll(out, "&lt;", "<");
    replaceAll(out, "&gt;", ">");
    replaceAll(out, "&nbsp;", " ");
    std::string noCr;
    for (char c : out)
        if (c != '\r') noCr.push_back(c);

    std::string norm;
    bool lastBlank = false;
    // Counts line feeds since the last visible character; blanks do not reset it. At most two are
    // kept, so "a\n \n\nb" becomes "a\n\nb".
    int lineFeeds = 0;
    for (char c : noCr) {
        if (c == ' ' || c == '\t') {
            if (!lastBlank && !norm.empty()) norm.push_back(' ');
            lastBlank = true;
        } else if (c == '\n') {
            if (lineFeeds <= 1) norm.push_back('\n');
            ++lineFeeds;
            lastBlank = true;
        } else {
            norm.push_back(c);
            lastBlank = false;
            lineFeeds = 0;
        }
    }
    return trimStr(norm);
}

std::string percentEncode(const std::string& text, char space) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps c >> 4 within 0 to 15 for bytes above 0x7F: 0xC3 gives "%C3".
    for (unsigned char c : text) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~';
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back(space);
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string urlEncodePathSegment(const std::string& text) { return percentEncode(text, '_'); }

long long nameMatchScore(const std::string& lowerName, const std::string& lowerSearch) {
    // "portal 2" against "portal" scores 100 - 2 = 98. A name that does not contain the text
    // scores 0 or less.
    long long score = lowerName == lowerSearch ? 200 : (lowerName.find(lowerSearch) != std::string::npos ? 100 : 0);
    long long diff = static_cast<long long>(lowerName.size()) - static_cast<long long>(lowerSearch.size());
    return score - (diff < 0 ? -diff : diff);
}

}  // namespace ql

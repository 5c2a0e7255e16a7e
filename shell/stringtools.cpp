/*
 * Splits and trims command words, reads decimal numbers without overflow, and reads capped lines
 * from a stream. The two public line readers share one loop, which differs only in whether the
 * rest of an over-long line is consumed.
 */
#include "shell/stringtools.h"

#include <climits>
#include <cctype>
#include <istream>

std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    std::size_t e = s.find_last_not_of(" \t");
    // For "  ab " b is 2 and e is 3, so substr(2, 2) gives "ab".
    return s.substr(b, e - b + 1);
}

void splitCommandLine(const std::string& line, std::string& word, std::string& rest) {
    std::size_t p = line.find_first_of(" \t");
    if (p == std::string::npos) {
        word = line;
        rest.clear();
        return;
    }
    word = line.substr(0, p);
    // Only rest is trimmed; a line starting with a blank gives an empty word.
    rest = trim(line.substr(p + 1));
}

long long readLong(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        neg = s[i] == '-';
        ++i;
    }
    // Saturate instead of overflowing on absurdly long digit runs.
    const long long cap = LLONG_MAX / 10 - 10;
    long long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        // Digits past cap are consumed but dropped; since v < cap, v * 10 + 9 stays below
        // LLONG_MAX, so the negation below cannot overflow.
        if (v < cap) v = v * 10 + (s[i] - '0');
        ++i;
    }
    return neg ? -v : v;
}

int clampInt(long long v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// "99999999999" reads as 99999999999 and clamps to INT_MAX.
int readInt(const std::string& s) { return clampInt(readLong(s)); }

void stripCR(std::string& s) {
    if (!s.empty() && s.back() == '\r') s.pop_back();
}

namespace {

// One line as readFileLine reads it; past maxLen characters the rest of the line
// is skipped (skipRest) or left unread.
bool readLine(std::istream& in, std::string& line, std::size_t maxLen, bool& tooLong, bool skipRest) {
    line.clear();
    tooLong = false;
    std::streambuf* sb = in.rdbuf();
    bool any = false;
    for (;;) {
        const int c = sb->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            break;
        }
        any = true;
        if (c == '\n') break;
        if (line.size() < maxLen) {
            line.push_back(static_cast<char>(c));
        } else {
            tooLong = true;
            // With maxLen 3 and "abcdef\n", "abc" is kept; skipRest reads on to the line feed,
            // otherwise 'd' is consumed and "ef\n" stays unread.
            if (!skipRest) break;
        }
    }
    stripCR(line);
    // An empty line still counts as read: only the end of the stream with nothing read gives
    // false.
    return any;
}

}  // namespace

bool readFileLine(std::istream& in, std::string& line, std::size_t maxLen, bool& tooLong) {
    return readLine(in, line, maxLen, tooLong, true);
}

bool readLineAtMost(std::istream& in, std::string& line, std::size_t maxLen, bool& tooLong) {
    return readLine(in, line, maxLen, tooLong, false);
}

// String helpers, clock and date functions.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <regex>
#include <unistd.h>

#include "shell/basic_stuff.h"
#include "shell/stringtools.h"

TEST(StringTools, TrimAndSplit) {
    EXPECT_EQ(trim("  \t go \t "), "go");
    EXPECT_EQ(trim(" \t \t"), "");
    EXPECT_EQ(trim(""), "");
    EXPECT_EQ(trim("a b"), "a b");

    struct Case {
        const char* line;
        const char* word;
        const char* rest;
    };
    const Case cases[] = {
        {"m e2e4", "m", "e2e4"},
        {"m\te2e4", "m", "e2e4"},
        {"m   e2e4   ", "m", "e2e4"},
        {"help go s", "help", "go s"},
        {"level 40 5:00\t 0", "level", "40 5:00\t 0"},
        {"setboard", "setboard", ""},
        {"quit ", "quit", ""},
    };
    for (const Case& c : cases) {
        std::string word, rest;
        splitCommandLine(c.line, word, rest);
        EXPECT_EQ(word, c.word) << c.line;
        EXPECT_EQ(rest, c.rest) << c.line;
    }
}

TEST(StringTools, NumbersReadLikeAtolAndSaturate) {
    struct Case {
        const char* text;
        int value;
    };
    const Case cases[] = {
        {"42", 42},           {"  -17x", -17},          {"+8", 8},
        {"", 0},              {"abc", 0},               {"- 5", 0},
        {"2147483647", INT_MAX}, {"2147483648", INT_MAX}, {"-2147483649", INT_MIN},
        {"99999999999999999999999999", INT_MAX},        {"-99999999999999999999999999", INT_MIN},
        {"5:30", 5},          {"\t12", 12},
    };
    for (const Case& c : cases) EXPECT_EQ(readInt(c.text), c.value) << c.text;
    EXPECT_EQ(readLong("3000000000"), 3000000000LL);
}

TEST(StringTools, StripCR) {
    std::string s = "new\r";
    stripCR(s);
    EXPECT_EQ(s, "new");
    stripCR(s);
    EXPECT_EQ(s, "new");
}

// The milliseconds are the low 32 bits of the wall clock's seconds * 1000 + ms:
// each reading lies between two readings of the system clock taken around it,
// however long the machine keeps this process waiting in between.
TEST(Clock, MillisecondsAdvanceWithTheWallClock) {
    using namespace std::chrono;
    const auto wall = [] {
        return static_cast<int>(static_cast<uint32_t>(
            duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count()));
    };
    // b - a on the 32-bit clock, across its wrap too.
    const auto since = [](int a, int b) {
        return static_cast<int>(static_cast<uint32_t>(b) - static_cast<uint32_t>(a));
    };
    const int w0 = wall();
    const int t0 = time_in_ms();
    const int w1 = wall();
    ::usleep(200 * 1000);
    const int w2 = wall();
    const int t1 = time_in_ms();
    const int w3 = wall();
    EXPECT_GE(since(w0, t0), 0);
    EXPECT_GE(since(t0, w1), 0);
    EXPECT_GE(since(w2, t1), 0);
    EXPECT_GE(since(t1, w3), 0);
    EXPECT_GE(since(t0, t1), 190);
}

TEST(Clock, DateTextsAreUtcAndPadded) {
    // Every attempt lasts microseconds; a loaded machine may stretch one over a
    // second boundary now and then, but not twenty in a row.
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::time_t before = std::time(nullptr);
        std::string date = dateString();
        std::string stamp = timeDateString();
        std::time_t after = std::time(nullptr);
        if (before != after) continue;  // a second boundary in between: read again
        struct tm t;
        gmtime_r(&before, &t);
        char want[32];
        std::snprintf(want, sizeof want, "%02d/%02d/%04d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
        EXPECT_EQ(date, want);
        std::snprintf(want, sizeof want, "%02d%02d%02d%02d%02d%04d", t.tm_hour, t.tm_min, t.tm_sec, t.tm_mday,
                      t.tm_mon + 1, t.tm_year + 1900);
        EXPECT_EQ(stamp, want);
        EXPECT_TRUE(std::regex_match(date, std::regex("[0-3][0-9]/[01][0-9]/[0-9]{4}")));
        EXPECT_TRUE(std::regex_match(stamp, std::regex("[0-9]{14}")));
        return;
    }
    FAIL() << "clock did not hold still for a second";
}

TEST(Clock, EachTextHasItsOwnStaticBuffer) {
    const char* a = dateString();
    const char* b = dateString();
    const char* c = timeDateString();
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(std::strlen(a), 10u);
    EXPECT_EQ(std::strlen(c), 14u);
}

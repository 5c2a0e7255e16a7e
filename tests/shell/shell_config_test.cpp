// Configuration reader, size conversions and the options built from a file.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "shell/inifile.h"
#include "shell/options.h"

namespace {

// The process id in the name keeps test processes that run at the same time from sharing a scratch
// file.
std::string tempPath(const std::string& name) {
    return std::string(DRAL_BUILD_DIR) + "/shell-test-" + std::to_string(::getpid()) + "-" + name;
}

// Writes text to a file, parses it and hands back the reader and what it printed.
struct Parsed {
    // True only when parse() accepted every line of the file.
    bool ok;
    // Everything the reader wrote to std::cout while parsing, such as its warnings.
    std::string printed;
    // The reader's map, keyed "section.key", copied out because the reader is destroyed on return.
    std::map<std::string, std::string> values;
};

// parse() reads from a path, so the text goes through a real file. std::cout is redirected around
// parse() alone, and the file is removed before returning.
Parsed parseText(const std::string& text) {
    std::string path = tempPath("parse.ini");
    {
        // The stream closes at the end of this block, so the whole text is on disk before the
        // reader opens it. Binary mode keeps CR bytes exactly as given.
        std::ofstream f(path, std::ios::binary);
        f << text;
    }
    std::ostringstream captured;
    std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
    IniFile ini(path);
    bool ok = ini.parse();
    // std::cout gets its own buffer back before captured goes out of scope, so it never points at
    // a destroyed buffer.
    std::cout.rdbuf(old);
    std::remove(path.c_str());
    return {ok, captured.str(), ini.values};
}

}  // namespace

// parseLine is tried one line at a time. A blank or comment line is accepted and stores nothing. A
// key must start with an ASCII letter and may hold letters, digits and underscores, with no dot.
// Text after ';' is dropped, blanks around key and value are trimmed, and an empty value becomes
// one blank.
TEST(IniFileLine, AcceptsAndRejectsLikeTheFileSyntax) {
    struct Case {
        const char* line;
        bool accepted;
        const char* key;    // stored key, or nullptr
        const char* value;  // its value
    };
    const Case cases[] = {
        {"", true, nullptr, nullptr},
        {"   \t ", true, nullptr, nullptr},
        {"   ; only a comment", true, nullptr, nullptr},
        {"Size=16M", true, ".Size", "16M"},
        {"  Size \t=  16M   ; trailing comment", true, ".Size", "16M"},
        {"Key=", true, ".Key", " "},
        {"Key=    ", true, ".Key", " "},
        {"Key = two words  here ", true, ".Key", "two words  here"},
        {"Fen_Directory2=C:\\fen\\", true, ".Fen_Directory2", "C:\\fen\\"},
        {"Key", false, nullptr, nullptr},
        {"Key word", false, nullptr, nullptr},
        {"Key: value", false, nullptr, nullptr},
        {"1Key=3", false, nullptr, nullptr},
        {"_Key=3", false, nullptr, nullptr},
        {"Book.Use_Book=1", false, nullptr, nullptr},
        {"[Hash", false, nullptr, nullptr},
        {"[]", false, nullptr, nullptr},
        {"\xc3\xa4Key=1", false, nullptr, nullptr},
    };
    // Outside parse() no section is current yet, so keys get an empty section name.
    for (const Case& c : cases) {
        // A fresh reader for each row, so values holds only what this one line stored.
        IniFile ini("unused");
        EXPECT_EQ(ini.parseLine(c.line), c.accepted) << "line: [" << c.line << "]";
        if (c.key) {
            ASSERT_EQ(ini.values.count(c.key), 1u) << "line: [" << c.line << "]";
            EXPECT_EQ(ini.values[c.key], c.value) << "line: [" << c.line << "]";
        } else {
            // A rejected or blank line must leave the map empty.
            EXPECT_TRUE(ini.values.empty()) << "line: [" << c.line << "]";
        }
    }
}

// Keys before any section are filed under "default". A section name is taken as written between
// the brackets, blanks included, and text after ']' is ignored. Different letter case gives
// different sections and keys.
TEST(IniFileParse, SectionsKeysAndCaseSensitivity) {
    Parsed p = parseText(
        "; dral settings\n"
        "Top=1\n"
        "[Hash]\n"
        "Size=16M\n"
        "[hash]\n"
        "size=8M\n"
        "[ Book ] ignored text\n"
        "Use_Book=true\n"
        "[Hash]\n"
        "Size=32M\n");
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.printed, "");
    EXPECT_EQ(p.values["default.Top"], "1");
    EXPECT_EQ(p.values["Hash.Size"], "32M");  // a later line replaces an earlier one
    EXPECT_EQ(p.values["hash.size"], "8M");
    // The blanks inside "[ Book ]" stay part of the section name, so the plain "Book" name finds
    // nothing.
    EXPECT_EQ(p.values[" Book .Use_Book"], "true");
    EXPECT_EQ(p.values.count("Book.Use_Book"), 0u);

    // getValue is tried on a reader whose map is filled by hand, which needs no file.
    IniFile ini("unused");
    ini.values = p.values;
    std::string v = "stale";
    // A miss clears the output string instead of leaving its old content.
    EXPECT_FALSE(ini.getValue("hash.Size", v));
    EXPECT_EQ(v, "");
    EXPECT_TRUE(ini.getValue("Hash.Size", v));
    EXPECT_EQ(v, "32M");
}

TEST(IniFileParse, RejectedLinesAreNumberedAndTheRestIsKept) {
    Parsed p = parseText("[General]\n\nnot a key line\nLogging=off\n]bad\n");
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.printed, "WARNING: PARSE ERROR IN LINE 3\nWARNING: PARSE ERROR IN LINE 5\n");
    EXPECT_EQ(p.values["General.Logging"], "off");
}

// The CR before each LF is dropped, so the value is "16M" and an empty value is still one blank. A
// file that cannot be opened gives false and an empty map.
TEST(IniFileParse, CrLfLineEndsAndMissingFile) {
    Parsed p = parseText("[Hash]\r\nSize=16M\r\n[Book]\r\nStandard_Book_Name=\r\n");
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.values["Hash.Size"], "16M");
    EXPECT_EQ(p.values["Book.Standard_Book_Name"], " ");

    IniFile missing(tempPath("does-not-exist.ini"));
    EXPECT_FALSE(missing.parse());
    EXPECT_TRUE(missing.values.empty());
}

TEST(IniFileParse, ALineOverTheBoundIsRejectedAndTheLinesAfterItCount) {
    // "Key=" plus MAX_INI_LINE - 4 letters makes a line exactly MAX_INI_LINE characters long, not
    // counting its line end.
    const std::string atBound = "Key=" + std::string(MAX_INI_LINE - 4, 'v');
    struct Case {
        const char* what;
        std::string text;
        const char* printed;
        bool keyStored;  // "default.Key" holds the long value
    };
    // The CRLF row shows the CR does not count against the bound. A line over it is rejected
    // whole, even one that starts with ';'. Its line feed still ends it, so the line count and the
    // following line are unaffected. 3 << 20 makes a 3 MiB line.
    const Case cases[] = {
        {"at the bound", atBound + "\nOther=1\n", "", true},
        {"at the bound, CRLF", atBound + "\r\nOther=1\r\n", "", true},
        {"one over", atBound + "v\nOther=1\n", "WARNING: PARSE ERROR IN LINE 1\n", false},
        {"over, its start a comment", ";" + atBound + "\nOther=1\n", "WARNING: PARSE ERROR IN LINE 1\n", false},
        {"far over, in the middle", "Other=1\n\n" + std::string(3 << 20, 'x') + "\nOther=1\n",
         "WARNING: PARSE ERROR IN LINE 3\n", false},
        {"over at the end, no line feed", "Other=1\n" + atBound + "vv", "WARNING: PARSE ERROR IN LINE 2\n", false},
    };
    for (const Case& c : cases) {
        Parsed p = parseText(c.text);
        // ok must be true exactly when nothing was printed.
        EXPECT_EQ(p.ok, c.printed[0] == '\0') << c.what;
        EXPECT_EQ(p.printed, c.printed) << c.what;
        EXPECT_EQ(p.values.count("default.Key"), c.keyStored ? 1u : 0u) << c.what;
        if (c.keyStored) {
            EXPECT_EQ(p.values["default.Key"], atBound.substr(4)) << c.what;
        }
        // Each row holds an Other=1 line beside the long one, and it must be stored in every case.
        EXPECT_EQ(p.values["default.Other"], "1") << c.what;
    }
}

TEST(IniFileParse, LinesAcrossTheReadersBlocksAreWhole) {
    // Short lines up to past the first few MiB, so several lines straddle a block
    // end whatever the block size; each must come back whole.
    std::string text = "[S]\n";
    int n = 0;
    // Lines are added until the text passes 5 MiB, and n counts them. Each key K<i> maps to
    // v<i+1>, so a value cut short or taken from a neighbouring line would not match.
    for (; text.size() < (5u << 20); ++n) text += "K" + std::to_string(n) + " = v" + std::to_string(n + 1) + "\n";
    Parsed p = parseText(text);
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.printed, "");
    // An equal count shows no line was split in two or merged with another.
    ASSERT_EQ(p.values.size(), static_cast<std::size_t>(n));
    // Every 997th key is sampled, and the last one is checked on its own below.
    for (int i = 0; i < n; i += 997) EXPECT_EQ(p.values["S.K" + std::to_string(i)], "v" + std::to_string(i + 1));
    EXPECT_EQ(p.values["S.K" + std::to_string(n - 1)], "v" + std::to_string(n));
}

TEST(IniFileParse, HolesOfASparseFileAreSkippedAsOneLongLine) {
    // Each piece of text lands at an offset; the gaps are holes that read as NULs.
    struct Piece {
        off_t at;
        const char* text;
    };
    struct Case {
        const char* what;
        std::vector<Piece> pieces;
        off_t size;
        const char* printed;
    };
    const off_t mb = 1 << 20;
    const Case cases[] = {
        {"a hole inside a line", {{0, "[Hash]\nx"}, {64 * mb, "\nSize=1M\nbad\n"}}, 0,
         "WARNING: PARSE ERROR IN LINE 2\nWARNING: PARSE ERROR IN LINE 4\n"},
        {"holes between data", {{0, "[Hash]\n"}, {16 * mb, "\n"}, {40 * mb, "x\nSize=1M\n"}}, 0,
         "WARNING: PARSE ERROR IN LINE 2\nWARNING: PARSE ERROR IN LINE 3\n"},
        {"a hole up to the end", {{0, "[Hash]\nSize=1M\n"}}, 64 * mb, "WARNING: PARSE ERROR IN LINE 3\n"},
    };
    const std::string path = tempPath("sparse.ini");
    for (const Case& c : cases) {
        // pwrite at offsets past the end leaves the gaps unwritten, so the file is tens of MiB
        // long without that much data being written.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        for (const Piece& piece : c.pieces) {
            const std::size_t len = std::strlen(piece.text);
            ASSERT_EQ(::pwrite(fd, piece.text, len, piece.at), static_cast<ssize_t>(len)) << c.what;
        }
        if (c.size) {
            ASSERT_EQ(::ftruncate(fd, c.size), 0);
        }
        ::close(fd);
        std::ostringstream captured;
        std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
        IniFile ini(path);
        const bool ok = ini.parse();
        std::cout.rdbuf(old);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(captured.str(), c.printed) << c.what;
        std::string v;
        // Only Hash.Size survives in every case, so no NUL-filled line stored a key.
        EXPECT_TRUE(ini.getValue("Hash.Size", v)) << c.what;
        EXPECT_EQ(v, "1M") << c.what;
        EXPECT_EQ(ini.values.size(), 1u) << c.what;
    }
    std::remove(path.c_str());
}

// readVal prints a notice naming the key only when the key is absent, and returns whether it was
// found.
TEST(ReadVal, MissingKeyIsAnnounced) {
    IniFile ini("unused");
    ini.values["Hash.Size"] = "1M";
    std::ostringstream captured;
    std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
    std::string v;
    bool found = readVal("Hash.Size", v, ini);
    bool missing = readVal("PawnHash.Size", v, ini);
    std::cout.rdbuf(old);
    EXPECT_TRUE(found);
    EXPECT_FALSE(missing);
    EXPECT_EQ(captured.str(), "COULDN'T READ PawnHash.Size - USING DEFAULT\n");
}

TEST(SizeConversion, MegabytesAndPlainNumbers) {
    struct Case {
        const char* text;
        bool legal;
        int bytes;
    };
    const Case cases[] = {
        {"16M", true, 16777216},     {"16m", true, 16777216},    {"1.5M", true, 1572864},
        {"1.05M", true, 1101005},    {"0.5M", true, 524288},     {"1.25M", true, 1310720},
        {"2047M", true, 2146435072}, {"2048M", false, 0},        {"-1M", false, 0},
        {"16MB", true, 16},          {"abc", true, 0},           {" ", true, 0},
        {"0", true, 0},              {"  123xyz", true, 123},    {"-5", false, 0},
        {"99999999999999999999", true, INT_MAX},                 {"M", true, 0},
        {"1.M", true, 1048576},      {".5M", true, 524288},      {"1.5xM", true, 1572864},
    };
    for (const Case& c : cases) {
        // The sentinel shows that an illegal size leaves the output untouched.
        int bytes = -12345;
        bool legal = parseSize(c.text, bytes);
        EXPECT_EQ(legal, c.legal) << c.text;
        EXPECT_EQ(bytes, c.legal ? c.bytes : -12345) << c.text;
    }
}

TEST(SizeConversion, HalvesRoundToTheEvenNeighbour) {
    // x / 2^21 MB is a half-byte: 1/2^21 of a megabyte is exactly 0.5 bytes.
    // 0.000000476837158203125 M = 0.5 bytes -> 0; 0.000001430511474609375 M = 1.5 -> 2;
    // 0.000002384185791015625 M = 2.5 -> 2.
    EXPECT_EQ(parseMegabytes("0.000000476837158203125M"), 0);
    EXPECT_EQ(parseMegabytes("0.000001430511474609375M"), 2);
    EXPECT_EQ(parseMegabytes("0.000002384185791015625M"), 2);
    EXPECT_EQ(parseMegabytes("0.000003337860107421875M"), 4);  // 3.5 -> 4
}

// With no file, the header and one "ERROR IN" line are followed by a notice for each of the ten
// keys, and each notice is followed by the padded echo of the default used.
TEST(GameOptions, DefaultsWhenTheFileIsMissing) {
    std::string path = tempPath("none.ini");
    std::ostringstream captured;
    std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
    GlobalGameOptions o(path);
    std::cout.rdbuf(old);
    EXPECT_EQ(o.fenDirectory, "");
    EXPECT_EQ(o.hashSize, 20000000);
    EXPECT_EQ(o.pawnHashSize, 4000000);
    EXPECT_FALSE(o.useBook);
    EXPECT_EQ(o.standardBookName, "std_open.bin");
    EXPECT_TRUE(o.logging);
    EXPECT_TRUE(o.resign);
    EXPECT_TRUE(o.ponder);
    EXPECT_TRUE(o.post);
    EXPECT_TRUE(o.loadKEDB);
    EXPECT_EQ(o.xboardMode, 0);
    std::string expected = "Loading data from " + path + " ...\nERROR IN " + path + "\n";
    const char* keys[] = {"Directories.Fen_Directory", "Directories.Pgn_Directory", "Directories.Book_Directory",
                          "Directories.Epd_Directory", "Book.Use_Book",           "Book.Standard_Book_Name",
                          "General.Logging",           "General.Resign",          "Hash.Size",
                          "PawnHash.Size"};
    const char* echoes[] = {"Directories.Fen_Directory  = \n", "Directories.Pgn_Directory  = \n",
                            "Directories.Book_Directory = \n", "Directories.Epd_Directory  = \n",
                            "Book.Use_Book              = 0\n", "Book.Standard_Book_Name    = std_open.bin\n",
                            "General.Logging            = 1\n", "General.Resign             = 1\n",
                            "Hash.Size                  = 20000000\n", "PawnHash.Size              = 4000000\n"};
    // The notices must come in this fixed key order.
    for (int i = 0; i < 10; ++i) expected += std::string("COULDN'T READ ") + keys[i] + " - USING DEFAULT\n" + echoes[i];
    EXPECT_EQ(captured.str(), expected);
}

// According to the rows, Use_Book is on for "1" and "true" but not for "yes" or "TRUE". Logging is
// on for "On" and "on" but not for "oN" or "true". Resign is on for "ON". A written value that is
// not taken as on turns the switch off rather than keeping its default.
TEST(GameOptions, SwitchesSizesAndIllegalValues) {
    struct Case {
        const char* ini;
        bool useBook, logging, resign;
        int hash, pawnHash;
        const char* mustPrint;
    };
    // Sizes go through parseSize, so "1.5M" is 1572864 bytes and 0 is accepted. An illegal size
    // keeps the default and prints a notice followed by the value used. A lower-case section
    // leaves Hash.Size unread.
    const Case cases[] = {
        {"[Book]\nUse_Book=1\n[General]\nLogging=On\nResign=ON\n", true, true, true, 20000000, 4000000, nullptr},
        {"[Book]\nUse_Book=true\n[General]\nLogging=true\nResign=off\n", true, false, false, 20000000, 4000000,
         nullptr},
        {"[Book]\nUse_Book=yes\n[General]\nLogging=on\nResign=yes\n", false, true, false, 20000000, 4000000,
         nullptr},
        {"[Book]\nUse_Book=TRUE\n[General]\nLogging=oN\n", false, false, true, 20000000, 4000000, nullptr},
        {"[Hash]\nSize=1.5M\n[PawnHash]\nSize=0\n", false, true, true, 1572864, 0, nullptr},
        {"[Hash]\nSize=2048M\n", false, true, true, 20000000, 4000000,
         "ILLEGAL VALUE FOR 'Hash.Size' - USING DEFAULT\nHash.Size                  = 20000000\n"},
        {"[PawnHash]\nSize=-1M\n", false, true, true, 20000000, 4000000,
         "ILLEGAL VALUE FOR 'PawnHash.Size' - USING DEFAULT\nPawnHash.Size              = 4000000\n"},
        {"[hash]\nsize=1M\n", false, true, true, 20000000, 4000000, "COULDN'T READ Hash.Size - USING DEFAULT\n"},
    };
    std::string path = tempPath("opts.ini");
    // Each row rewrites the same scratch file. No row may print "ERROR IN", the line that a
    // missing file produces.
    for (const Case& c : cases) {
        {
            std::ofstream f(path, std::ios::binary);
            f << c.ini;
        }
        std::ostringstream captured;
        std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
        GlobalGameOptions o(path);
        std::cout.rdbuf(old);
        EXPECT_EQ(o.useBook, c.useBook) << c.ini;
        EXPECT_EQ(o.logging, c.logging) << c.ini;
        EXPECT_EQ(o.resign, c.resign) << c.ini;
        EXPECT_EQ(o.hashSize, c.hash) << c.ini;
        EXPECT_EQ(o.pawnHashSize, c.pawnHash) << c.ini;
        if (c.mustPrint) {
            // A search, not equality, because the other keys also print their notices.
            EXPECT_NE(captured.str().find(c.mustPrint), std::string::npos) << captured.str();
        }
        EXPECT_EQ(captured.str().find("ERROR IN"), std::string::npos) << c.ini;
    }
    std::remove(path.c_str());
}

// Directory values are trimmed and cut at ';' like any value, and they keep inner blanks such as
// the one in "books dir/".
TEST(GameOptions, DirectoriesAreKeptAsPrefixes) {
    std::string path = tempPath("dirs.ini");
    {
        std::ofstream f(path, std::ios::binary);
        f << "[Directories]\nFen_Directory=\nPgn_Directory=pgn/\nBook_Directory = books dir/ \n"
             "Epd_Directory=epd/ ; comment\n[Book]\nStandard_Book_Name=my.bin\n";
    }
    std::ostringstream captured;
    std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
    GlobalGameOptions o(path);
    std::cout.rdbuf(old);
    std::remove(path.c_str());
    EXPECT_EQ(o.fenDirectory, " ");  // an empty value is stored as one blank
    EXPECT_EQ(o.pgnDirectory, "pgn/");
    EXPECT_EQ(o.bookDirectory, "books dir/");
    EXPECT_EQ(o.epdDirectory, "epd/");
    EXPECT_EQ(o.standardBookName, "my.bin");
    // The echo shows the trimmed value after the padded key name.
    EXPECT_NE(captured.str().find("Directories.Book_Directory = books dir/\n"), std::string::npos);
}

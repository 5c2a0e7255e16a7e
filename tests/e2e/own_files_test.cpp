// No command reads a file that it writes in the same run, or that the engine keeps
// open for writing (dral.log, error.log): by its own name or through any link, the
// command is refused, naming the file, and the file read is left as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/dral_names.h"

namespace {

const std::string GAME = "[Event \"x\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n\n";
const std::string MATE1 = "6k1/5ppp/8/8/8/8/8/R5K1 w - - bm Ra8#; id \"m1\";\n";

void symlinkIn(const std::string& dir, const std::string& target, const std::string& name) {
    ASSERT_EQ(::symlink(target.c_str(), (dir + "/" + name).c_str()), 0) << name;
}

void hardLinkIn(const std::string& dir, const std::string& target, const std::string& name) {
    ASSERT_EQ(::link((dir + "/" + target).c_str(), (dir + "/" + name).c_str()), 0) << name;
}

struct Case {
    const char* what;
    void (*make)(const std::string& dir);
    const char* before;    // lines run first (to open error.log, say); their answers are not judged
    const char* command;   // the command refused
    const char* answer;    // its whole answer
    std::vector<std::string> kept;  // files whose text must not change
};

TEST(OwnFiles, ACommandThatWouldReadWhatItWritesIsRefused) {
    const std::vector<Case> cases = {
        {"runepd on the log", nullptr, "", "runepd dral.log 1",
         "Error - The suite is the same file as 'dral.log', which the engine writes.\n", {}},
        {"runepd on a link to the log", [](const std::string& d) { symlinkIn(d, "dral.log", "s.epd"); }, "",
         "runepd + s.epd 1", "Error - The suite is the same file as 'dral.log', which the engine writes.\n", {}},
        {"runepd on the open error.log", [](const std::string& d) { writeFile(d + "/g.pgn", GAME); },
         "PGN g.pgn\n", "runepd error.log 1",
         "Error - The suite is the same file as 'error.log', which the engine writes.\n", {}},
        {"runepd on its own loser.epd", [](const std::string& d) { writeFile(d + "/loser.epd", MATE1); }, "",
         "runepd loser.epd 1", "Error - The suite is the same file as 'loser.epd', which the run writes.\n",
         {"loser.epd"}},
        {"createbook onto its games", [](const std::string& d) { writeFile(d + "/g.pgn", GAME); }, "",
         "createbook g.pgn g.pgn 4",
         "Error - The PGN file is the same file as 'g.pgn', which createbook writes.\n", {"g.pgn"}},
        {"createbook onto a hard link of its games",
         [](const std::string& d) {
             writeFile(d + "/g.pgn", GAME);
             hardLinkIn(d, "g.pgn", "h.pgn");
         },
         "", "createbook g.pgn h.pgn 4",
         "Error - The PGN file is the same file as 'h.pgn', which createbook writes.\n", {"g.pgn"}},
        {"createbook onto a link to its games",
         [](const std::string& d) {
             writeFile(d + "/g.pgn", GAME);
             symlinkIn(d, "g.pgn", "book.bin");
         },
         "", "createbook g.pgn book.bin 4",
         "Error - The PGN file is the same file as 'book.bin', which createbook writes.\n", {"g.pgn"}},
        {"createbook from the log", nullptr, "", "createbook dral.log b.bin 4",
         "Error - The PGN file is the same file as 'dral.log', which the engine writes.\n", {}},
        {"createbook from the open error.log", [](const std::string& d) { writeFile(d + "/g.pgn", GAME); },
         "PGN g.pgn\n", "createbook error.log b.bin 4",
         "Error - The PGN file is the same file as 'error.log', which the engine writes.\n", {}},
        {"PGN on the error log it empties", [](const std::string& d) { writeFile(d + "/error.log", GAME); }, "",
         "PGN error.log", "Error - The PGN file is the same file as 'error.log', which PGN writes.\n",
         {"error.log"}},
        {"PGNscan on a hard link of the error log",
         [](const std::string& d) {
             writeFile(d + "/error.log", GAME);
             hardLinkIn(d, "error.log", "e.pgn");
         },
         "", "PGNscan e.pgn", "Error - The PGN file is the same file as 'error.log', which PGNscan writes.\n",
         {"error.log"}},
        {"PGNscan on the log", nullptr, "", "PGNscan dral.log",
         "Error - The PGN file is the same file as 'dral.log', which the engine writes.\n", {}},
        {"testmo on the log", nullptr, "", "testmo dral.log 1",
         "Error - The FEN file is the same file as 'dral.log', which the engine writes.\n", {}},
        {"sb on the log", nullptr, "", "sb \"dral.log\"",
         "Error - The FEN file is the same file as 'dral.log', which the engine writes.\n", {}},
        {"loadbook on the log", nullptr, "", "loadbook dral.log",
         "Error - The book is the same file as 'dral.log', which the engine writes.\n", {}},
        {"loadbook on the open error.log", [](const std::string& d) { writeFile(d + "/g.pgn", GAME); },
         "PGN g.pgn\n", "loadbook error.log",
         "Error - The book is the same file as 'error.log', which the engine writes.\n", {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string dir = dral_test::makeScratchDir("ownfiles-" + std::to_string(n++));
        if (c.make) c.make(dir);
        std::vector<std::string> texts;
        for (const std::string& f : c.kept) texts.push_back(readFile(dir + "/" + f));
        const std::string before = c.before;
        const RunResult r = dral_test::runDral(dir, before + c.command + "\nd\nquit\n");
        ASSERT_FALSE(r.timedOut) << c.what;
        EXPECT_EQ(r.exitCode, 0) << c.what;
        const int at = countOf(before, "\n");
        EXPECT_EQ(answer(r, at), c.answer) << c.what;
        // The engine goes on: the next command answers.
        EXPECT_NE(answer(r, at + 1).find("A B C D E F G H"), std::string::npos) << c.what << "\n" << answer(r, at + 1);
        for (std::size_t i = 0; i < c.kept.size(); ++i)
            EXPECT_EQ(readFile(dir + "/" + c.kept[i]), texts[i]) << c.what << ": " << c.kept[i];
        EXPECT_FALSE(fileExists(dir + "/b.bin")) << c.what;
        EXPECT_EQ(countOf(r.out, "POSITION:"), 0) << c.what;
    }
}

// The games read into a book of another name, and a scan, change nothing of them.
TEST(OwnFiles, ACopyOfAWrittenFileIsRead) {
    const std::string dir = dral_test::makeScratchDir("ownfiles-copy");
    writeFile(dir + "/g.pgn", GAME);
    const RunResult r = dral_test::runDral(dir, "createbook g.pgn book.bin 4\nPGNscan g.pgn\nquit\n");
    ASSERT_FALSE(r.timedOut);
    EXPECT_NE(answer(r, 0).find("NUMBER OF GAMES       : 1\n"), std::string::npos) << answer(r, 0);
    EXPECT_NE(answer(r, 1).find("TOTAL GAMES READ: 1\n"), std::string::npos) << answer(r, 1);
    EXPECT_EQ(readFile(dir + "/g.pgn"), GAME);
}

}  // namespace

// createbook, loadbook and book moves, through the real binary.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "support/dral_names.h"

namespace {

// Reads a test-data file by its bare name.
std::string data(const std::string& name) { return readFile(std::string(DRAL_TEST_DATA) + "/" + name); }

// A fresh directory holding copies of the named test files.
std::string dirWith(const std::vector<std::string>& files, const std::string& suffix = "") {
    // The suffix keeps folders apart when one test makes several, as the case loops do.
    std::string dir = makeScratchDir(testName("book-") + suffix);
    for (const std::string& f : files) writeFile(dir + "/" + f, data(f));
    return dir;
}

// Lowercase hex with a space after every 4 bytes. For example, bytes 01 02 03 04 05 give "01020304
// 05".
std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i && i % 4 == 0) out += ' ';
        out += digits[static_cast<unsigned char>(bytes[i]) >> 4];
        out += digits[static_cast<unsigned char>(bytes[i]) & 15];
    }
    return out;
}

// What createbook says of a book file it cannot open for writing.
std::string bookRefused(const std::string& file) {
    // The exact refusal text, with no line end after its last line, so answer() must match it
    // whole.
    return "ERROR in book\nCouldn't open " + file + "\nERROR: Could not create bookfile.";
}

// The full expected bytes of the book made from book_draw.pgn at depth 4: 48 bytes, four 12-byte
// records. It is compared as a whole and not read field by field.
const char* const DRAW_BOOK =
    "26f07461 0f486cde 01000000 b0c6888c 34c34a8d 01000100 9264d79d 692333d8 01000000 fbbf8ebd 529efee7 01000100";

}  // namespace

TEST(CreateBook, DrawnGameRecordsEveryMoveAndWritesTheKnownBytes) {
    std::string dir = dirWith({"book_draw.pgn"});
    // runDral runs the binary in the scratch folder with these commands on its input. answer(r, i)
    // is the output of the i-th command.
    RunResult r = runDral(dir, "createbook book_draw.pgn draw.bin 4\nquit\n");
    const std::string a = answer(r, 0);
    // In this drawn game every move is marked "[+]", and the summary below counts all four
    // positions.
    EXPECT_NE(a.find("GAME : 1   A B 1/2-1/2\n e2e4[+] e7e5[+] g1f3[+] b8c6[+]\n"), std::string::npos) << a;
    EXPECT_NE(a.find("\nCreating book: draw.bin\nSorting data ... OK\nCounting duplicates ... OK\n"
                     "Writing data ... OK\n\n"
                     "Creating opening book draw.bin succesful.\n"
                     "NUMBER OF GAMES       : 1\nNUMBER OF POSITIONS   : 4\n\n"),
              std::string::npos)
        << a;
    EXPECT_EQ(hex(readFile(dir + "/draw.bin")), DRAW_BOOK);
}

TEST(CreateBook, ResultsDecideWhichPositionsAreRecorded) {
    struct Case {
        const char* pgn;
        const char* depth;
        const char* line;
        const char* hexBook;  // nullptr: only the size is checked
        std::size_t size;
    } cases[] = {
        // White won: the positions after White's moves (Black to move).
        {"book_win.pgn", "4", "GAME : 1   A B 1-0\n e2e4[+] e7e5 g1f3[+] b8c6\n",
         "b0c6888c 34c34a8d 01000100 fbbf8ebd 529efee7 01000100", 24},
        // The game twice: the same four records, each counted twice.
        {"book_draw_twice.pgn", "4", "GAME : 2   A B 1/2-1/2\n e2e4[+] e7e5[+] g1f3[+] b8c6[+]\n",
         "26f07461 0f486cde 02000000 b0c6888c 34c34a8d 02000100 9264d79d 692333d8 02000000 fbbf8ebd 529efee7 "
         "02000100",
         48},
        // Unfinished: the line without marks and an empty book.
        {"book_unfinished.pgn", "4", "GAME : 1   A B *\n e2e4 e7e5 g1f3 b8c6\n", "", 0},
        // A depth past the game's end replays the whole game; "2moves" reads as 2.
        {"book_draw.pgn", "99", " e2e4[+] e7e5[+] g1f3[+] b8c6[+]\n", DRAW_BOOK, 48},
        {"book_draw.pgn", "2moves", " e2e4[+] e7e5[+]\n", nullptr, 24},
    };
    for (const Case& c : cases) {
        // The folder name carries the PGN and the depth because book_draw.pgn is used by two
        // cases.
        std::string dir = dirWith({c.pgn}, std::string("-") + c.pgn + c.depth);
        RunResult r = runDral(dir, std::string("createbook ") + c.pgn + " out.bin " + c.depth + "\nquit\n");
        EXPECT_NE(r.out.find(c.line), std::string::npos) << c.pgn << "\n" << r.out;
        const std::string book = readFile(dir + "/out.bin");
        // Sizes follow the record count at 12 bytes each: 24 bytes for two records, 48 for four, 0
        // for the unfinished game.
        EXPECT_EQ(book.size(), c.size) << c.pgn;
        if (c.hexBook) {
            EXPECT_EQ(hex(book), c.hexBook) << c.pgn;
        }
    }
}

TEST(CreateBook, ArgumentErrorsComeBeforeAnyFile) {
    std::string dir = dirWith({"book_draw.pgn"});
    RunResult r = runDral(dir,
                          "createbook\ncreatebook missing.pgn\ncreatebook missing.pgn out.bin\n"
                          "createbook missing.pgn out.bin 0\ncreatebook missing.pgn out.bin x\n"
                          "createbook missing.pgn out.bin -3\ncreatebook missing.pgn out.bin 4\n"
                          "createbook book_draw.pgn \t out.bin\nquit\n");
    const char* const few = "Error - Not enough parameters.\n";
    const char* const depth = "Error - depth not in range.\n";
    // Checks come in this order: fewer than three arguments, then a depth of 0, non-numeric or
    // negative, then the input file. The last command, with a tab among its words, also counts as
    // too few parameters.
    const char* const answers[] = {few, few, few, depth, depth, depth, "Error - File not found.\n", few};
    for (int i = 0; i < static_cast<int>(std::size(answers)); ++i) EXPECT_EQ(answer(r, i), answers[i]) << i;
    // None of these refused commands may leave out.bin behind.
    EXPECT_FALSE(fileExists(dir + "/out.bin"));
}

TEST(CreateBook, BadGamesFailWithoutWritingAndUnwritablePathsSaySo) {
    std::string dir = dirWith({"book_draw.pgn"});
    // bad.pgn has an illegal king move after 1. e4 e5, and badfen.pgn sets up an empty board.
    writeFile(dir + "/bad.pgn", "[White \"A\"]\n\n1. e4 e5 2. Ke3 *\n");
    writeFile(dir + "/badfen.pgn", "[FEN \"8/8/8/8/8/8/8/8 w - - 0 1\"]\n\n1. e4 *\n");
    // old.bin holds "keep" so that a failed run can be shown to leave an existing book unchanged.
    writeFile(dir + "/old.bin", "keep");
    ::mkdir((dir + "/adir.pgn").c_str(), 0755);
    ::mkfifo((dir + "/fifo.bin").c_str(), 0644);
    ::mkfifo((dir + "/fifo.pgn").c_str(), 0644);
    RunResult r = runDral(dir,
                          "createbook bad.pgn old.bin 4\ncreatebook badfen.pgn old.bin 4\n"
                          "createbook adir.pgn old.bin 4\ncreatebook book_draw.pgn nodir/x.bin 4\n"
                          "createbook fifo.pgn old.bin 4\ncreatebook book_draw.pgn fifo.bin 4\n"
                          "createbook book_draw.pgn adir.pgn 4\nquit\n");
    // Opening a FIFO waits for the other end, so a timeout here would mean the engine waited on
    // fifo.pgn or fifo.bin.
    ASSERT_FALSE(r.timedOut);
    // The first game was played up to the bad move; the rest fails before any move.
    EXPECT_NE(answer(r, 0).find("OK.\nError - SAN-Move not possible.\n"), std::string::npos);
    EXPECT_EQ(answer(r, 1), "Error - FEN tag not recognized.\n");
    // A directory given as the PGN gets the same answer as a missing file, and so does the FIFO at
    // answer 4.
    EXPECT_EQ(answer(r, 2), "Error - File not found.\n");
    EXPECT_EQ(readFile(dir + "/old.bin"), "keep");
    // A book that cannot be written is refused before any game is read.
    EXPECT_EQ(answer(r, 3), bookRefused("nodir/x.bin"));
    EXPECT_EQ(answer(r, 4), "Error - File not found.\n");
    EXPECT_EQ(answer(r, 5), bookRefused("fifo.bin"));
    EXPECT_EQ(answer(r, 6), bookRefused("adir.pgn"));
}

// The book path is followed through links as the open follows them, a relative
// target read from the link's own folder.
TEST(CreateBook, TheBookFileThroughLinks) {
    std::string dir = dirWith({"book_draw.pgn"});
    ::mkdir((dir + "/sub").c_str(), 0755);
    ::mkdir((dir + "/sub/deep").c_str(), 0755);
    ::symlink("deep/new.bin", (dir + "/sub/ok.bin").c_str());
    ::symlink("nodir/x.bin", (dir + "/dangling.bin").c_str());
    ::symlink("loop.bin", (dir + "/loop.bin").c_str());
    // Read from the current folder, deep/ would be missing; read from sub/, gone/ is.
    ::mkdir((dir + "/gone").c_str(), 0755);
    ::symlink("gone/x.bin", (dir + "/sub/missing.bin").c_str());
    // Answers 0 to 3 follow the commands in order: three refused links, then the link that works.
    RunResult r = runDral(dir,
                          "createbook book_draw.pgn dangling.bin 4\ncreatebook book_draw.pgn loop.bin 4\n"
                          "createbook book_draw.pgn sub/missing.bin 4\ncreatebook book_draw.pgn sub/ok.bin 4\nquit\n");
    ASSERT_FALSE(r.timedOut);
    const char* const refused[] = {"dangling.bin", "loop.bin", "sub/missing.bin"};
    for (int i = 0; i < static_cast<int>(std::size(refused)); ++i)
        EXPECT_EQ(answer(r, i), bookRefused(refused[i])) << i;
    // Refused links must not create the folders or files their targets name.
    EXPECT_FALSE(fileExists(dir + "/nodir"));
    EXPECT_FALSE(fileExists(dir + "/gone/x.bin"));
    EXPECT_NE(answer(r, 3).find("Creating opening book sub/ok.bin succesful."), std::string::npos) << answer(r, 3);
    // The relative target deep/new.bin is resolved from sub/, so the book lands in sub/deep.
    EXPECT_EQ(hex(readFile(dir + "/sub/deep/new.bin")), DRAW_BOOK);
}

TEST(LoadBook, GoAndDdPlayFromTheBookAndOffOrMissingTurnsItOff) {
    std::string dir = dirWith({"book_draw.pgn"});
    ::mkdir((dir + "/adir").c_str(), 0755);
    RunResult r = runDral(dir,
                          "createbook book_draw.pgn draw.bin 4\nloadbook draw.bin\nnew\ndd m\ngo\ngo\ndd i\n"
                          "loadbook off\nnew\ndd i\nloadbook nothere.bin\nloadbook adir\nquit\n");
    // Answer 1 is loadbook. Answer 3, "dd m", lists the moves and marks only e2e4 as a book move,
    // with a count of 1. d2d4 is listed without a mark.
    EXPECT_EQ(answer(r, 1), "Using opening book draw.bin.\n");
    const std::string moves = answer(r, 3);
    EXPECT_EQ(countOf(moves, " [BOOK: "), 1) << moves;
    EXPECT_NE(moves.find("e2e4  e4 [BOOK: 1] SCORE="), std::string::npos) << moves;
    EXPECT_NE(moves.find("d2d4  d4        SCORE="), std::string::npos) << moves;
    // Book moves print nothing: no search ran.
    expectAnswers(r, {
        {4, ""}, {5, ""}, {6, ""}, {7, ""},
        {10, "Error\nCould not load opening book nothere.bin\n"},
        {11, "Error\nCould not load opening book adir\n"},
    });
    // After "loadbook off", "new" answers with the start-position message, and "dd i" now searches
    // and prints a search line.
    EXPECT_EQ(answer(r, 8).find("Loading start position"), 0u);
    EXPECT_NE(answer(r, 9).find(" 1 "), std::string::npos);  // searched now

    // The three book moves were e2e4, e7e5, g1f3.
    RunResult d = runDral(dir, "loadbook draw.bin\ngo\ngo\ngo\nd\nquit\n");
    // The board after three book moves by "go" must show Black to move, with ranks 5 and 3 changed
    // by the pawn and knight moves.
    const std::string board = answer(d, 4);
    EXPECT_NE(board.find("BLACK TO MOVE"), std::string::npos) << board;
    EXPECT_NE(board.find(" 5|.| |.| |p| |.| |"), std::string::npos) << board;
    EXPECT_NE(board.find(" 3|.| |.| |.|N|.| |"), std::string::npos) << board;
}

TEST(LoadBook, StandardBookAtStartUpAndUnderTheProtocol) {
    std::string dir = dirWith({"book_draw.pgn"});
    // The first run only builds the book under the standard name that start-up looks for.
    runDral(dir, "createbook book_draw.pgn std_open.bin 4\nquit\n");
    const std::string ini = "[Book]\nUse_Book=1\n";
    writeFile(dir + "/dral.ini", ini);
    RunResult r = runDral(dir, "go\nquit\n");
    // With Use_Book=1 the book is loaded during start-up, so the first "go" is answered from it
    // and prints nothing.
    EXPECT_NE(r.out.find("#Initializing controller ... \nUsing opening book std_open.bin.\n"), std::string::npos);
    EXPECT_EQ(answer(r, 0), "");

    // Under the xboard protocol the engine plays e2e4 from the book, and after e7e5 answers with
    // g1f3.
    RunResult x = runDral(dir, "xboard\nprotover 2\nnew\ngo\ne7e5\nquit\n", {"-xboard"});
    EXPECT_NE(x.out.find("move e2e4\n"), std::string::npos) << x.out;
    EXPECT_NE(x.out.find("move g1f3\n"), std::string::npos) << x.out;

    ::remove((dir + "/std_open.bin").c_str());
    // With the book deleted, the start-up load reports the error but the engine still runs until
    // quit.
    RunResult missing = runDral(dir, "quit\n");
    EXPECT_NE(missing.out.find("\nError\nCould not load opening book std_open.bin\n"), std::string::npos);
}

TEST(CreateBook, RealCollections) {
    // The parts kept with the tests, and the whole files when the project data is at hand.
    struct Case {
        std::string file;
        const char* games;
    } cases[] = {{std::string(DRAL_TEST_DATA) + "/wcc_first40.pgn", "NUMBER OF GAMES       : 40\n"},
                 {std::string(DRAL_TEST_DATA) + "/eco_part.pgn", "NUMBER OF GAMES       : 200\n"},
                 {std::string(DRAL_TEST_DATA) + "/../../../shared/data/wcc_1886-1985.pgn",
                  "NUMBER OF GAMES       : 685\n"},
                 {std::string(DRAL_TEST_DATA) + "/../../../shared/data/eco.pgn", "NUMBER OF GAMES       : 2014\n"}};
    for (const Case& c : cases) {
        // Files that are not present are skipped, so the test still passes with only the parts
        // kept beside the tests.
        if (!fileExists(c.file)) continue;
        // The case's index, taken from its pointer offset into cases, keeps each folder apart.
        std::string dir = makeScratchDir(testName("book-") + "-" + std::to_string(&c - cases));
        writeFile(dir + "/in.pgn", readFile(c.file));
        RunResult r = runDral(dir, "createbook in.pgn out.bin 20\nquit\n");
        EXPECT_NE(r.out.find("Creating opening book out.bin succesful.\n"), std::string::npos) << c.file;
        EXPECT_NE(r.out.find(c.games), std::string::npos) << c.file;
        // A book is a whole number of 12-byte records, so its size must be a multiple of 12.
        EXPECT_EQ(readFile(dir + "/out.bin").size() % 12, 0u);
    }
}

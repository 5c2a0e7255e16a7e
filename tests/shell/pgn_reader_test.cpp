// The PGN tokenizer and game reader, in-process.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "board/board.h"
#include "shell/pgnparse.h"
#include <unistd.h>

#include "support/capture.h"
#include "support/dral_run.h"

namespace {

// Every file these tests write is built here, so in.pgn and error.log are shared by all the tests
// below. Each readPgn overwrites in.pgn, and each read given a log name rewrites error.log.
std::string scratch(const std::string& name) { return dral_test::processScratch("pgn-unit", name); }

// The file is read in binary, so CR bytes and the \xb4 byte in the log text are compared exactly
// as they were written.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every token of the text as "kind" or "kind:text" (for the kinds that carry text).
std::string tokens(const std::string& text, int* lines = nullptr) {
    // The parser is a single shared handle. create() runs before openText so each tokenization
    // starts from the same set-up; the direct openText call further down reuses whatever set-up
    // the last call here left.
    PGNParser* p = PGNParser::getHandle();
    p->create();
    // The loop reads currentToken before its first getToken, so openText must already leave the
    // first token current. That is why "12." prints the integer with its text first.
    p->openText(text);
    std::string out;
    // The guard stops after 100 tokens, so a tokenizer that never reaches TK_EOF fails the
    // comparison instead of hanging the run. No case here comes near that many tokens.
    for (int guard = 0; guard < 100; ++guard) {
        const Token& t = p->currentToken();
        if (t.kind == TK_EOF) break;
        if (!out.empty()) out += ' ';
        out += std::to_string(t.kind);
        // Text is printed only for the kinds that carry it. The check near the end of
        // KindsAndTexts shows a punctuation token keeps the text of the token before it, and
        // printing that text would only repeat it.
        if (t.kind <= TK_INTEGER || t.kind == TK_NAG || t.kind == TK_SYMBOL || t.kind == TK_GAME_TERMINATION)
            out += ":" + t.text;
        p->getToken();
    }
    // The line number is read after the tokenizer has reached the end. It therefore counts every
    // line end, including one that closes the input.
    if (lines) *lines = p->lineNumber();
    return out;
}

// This is what one readPgn call observed. games counts the reads that returned without throwing,
// error holds the message of the first throw, and the other fields belong to whatever game was
// current at that point.
struct Read {
    std::string error;  // empty when the file was read
    std::vector<std::string> moves;
    std::map<std::string, std::string> tags;
    // The value -1 stays only if getGameResult itself returns it. The cases below skip the result
    // check whenever they expect an error.
    int result = -1;
    int games = 0;
};

// Writes the text as a file and reads all its games (quietly); the last game's data.
Read readPgn(const std::string& text, const char* log = nullptr) {
    // The file is truncated on each call, so nothing from an earlier, longer input is left behind
    // it.
    const std::string path = scratch("in.pgn");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    dral_test::CaptureOut quiet;
    PGNParser* p = PGNParser::getHandle();
    // A null log name passes no log. ErrorLogProtocol shows that such a read leaves the previous
    // error.log untouched.
    p->create(log);
    Read r;
    try {
        // openPGNFile reads the first game itself. Each nextGame then reads one more game, and any
        // throw ends the loop with games still at the count of games read successfully.
        p->openPGNFile(path.c_str());
        ++r.games;
        while (!p->end_of_pgn_db()) {
            p->nextGame();
            ++r.games;
        }
    } catch (const ParseErrorException& e) {
        r.error = e.what();
    }
    // These reads sit after the try block, so a failed read still reports the moves and tags it
    // had reached. For example, "1. e4 e5 2. Nf3\n" fails with "No match." yet yields 3 moves.
    for (const Move& m : p->getMoveList()) r.moves.push_back(m.toString());
    r.tags = p->getTagList();
    r.result = p->getGameResult();
    return r;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// For depth 2 this gives "( e4 ( e4 ) ) ", which is two variations, each one inside the other.
std::string nested(int depth) { return repeat("( e4 ", depth) + repeat(") ", depth); }

}  // namespace

TEST(PgnTokenizer, KindsAndTexts) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"12.", "1:12 2"},
        {"1...", "1:1 2 2 2"},
        {"e4!", "11:e4 14"},
        {"Nf3? x", "11:Nf3 14 11:x"},
        {"O-O-O exd6 e8=Q+ Qh4# Nbd7", "11:O-O-O 11:exd6 11:e8=Q+ 11:Qh4# 11:Nbd7"},
        {"0-0 1/2 1-0 0-1 1/2-1/2 *", "11:0-0 11:1/2 12:W 12:B 12:R 3"},
        {"{ a { b } c }", "11:c 14"},
        {"; x { y\nz", "11:z"},
        {"\"a\nb\\\" [x]", "0:a\nb\\ 4 11:x 5"},
        {"$12 $ x $+ $", "10:$12 14 11:x 14"},
        {"e4 ( )", "11:e4 6 7"},
        {"< > [ ]", "8 9 4 5"},
        {"Polg\xe1r", "11:Polg 14 11:r"},
        {"\"open string", ""},
        {"{ open comment", ""},
        // A token that ends the file is kept.
        {"1-0", "12:W"},
        {"e4", "11:e4"},
        {"17", "1:17"},
        {"$3", "10:$3"},
        {"e4\r\ne5\r\n", "11:e4 11:e5"},
        // A CR alone is a line end as well; in a string every line end is one LF.
        {"e4\re5\r", "11:e4 11:e5"},
        {"1.\re4\r1-0\r", "1:1 2 11:e4 12:W"},
        {"\"a\rb\r\nc\nd\"", "0:a\nb\nc\nd"},
        {"; x { y\rz", "11:z"},
        {"{ a\r}e4", "11:e4"},
    };
    // An empty expectation means no token came before TK_EOF. An unterminated string or brace
    // comment that stays within the length bound yields nothing at all.
    for (const Case& c : cases) EXPECT_EQ(tokens(c.in), c.out) << c.in;

    // After a punctuation token the text is still that of the token before it.
    PGNParser* p = PGNParser::getHandle();
    // Here openText is called without create, so it relies on the set-up left by the last tokens()
    // call.
    p->openText("Nf3 (");
    p->getToken();
    EXPECT_EQ(p->currentToken().kind, TK_OPEN_PAREN);
    EXPECT_EQ(p->currentToken().text, "Nf3");
    EXPECT_EQ(p->tokenKindName(), "(");

    // This input has five LFs: one inside the string, one after it, one after "{", one after "}"
    // and one after ";c". That gives 6, so the count starts at 1 and also counts line ends inside
    // strings and comments.
    int lines = 0;
    tokens("\"a\nb\"\n{\n}\n;c\ne4", &lines);
    EXPECT_EQ(lines, 6);
    tokens("a\r\nb\r\nc\r\n", &lines);
    EXPECT_EQ(lines, 4);  // CRLF counts one line
    // The line ends are CR, CR, CR, CRLF and a CR inside the string, five in all, which gives 6.
    tokens("a\rb\r\rc\r\n\"d\re\"", &lines);
    EXPECT_EQ(lines, 6);  // so does a CR alone, in a string too

    EXPECT_TRUE(IS_CONT_CHAR('+') && IS_CONT_CHAR('_') && IS_CONT_CHAR('#') && IS_CONT_CHAR('='));
    EXPECT_TRUE(IS_CONT_CHAR(':') && IS_CONT_CHAR('-') && IS_CONT_CHAR('z') && IS_CONT_CHAR('7'));
    // The byte \xe1 does not continue a symbol. That is why "Polg\xe1r" above splits into "Polg",
    // a separate token and "r".
    EXPECT_FALSE(IS_CONT_CHAR('/') || IS_CONT_CHAR('.') || IS_CONT_CHAR('!') || IS_CONT_CHAR('\xe1'));
}

TEST(PgnReader, GamesAndErrors) {
    // These four moves bring both knights back home. Repeating them 128 times gives exactly 512
    // legal moves, and one more move raises GAME_FULL_MESSAGE.
    const std::string knights = "Nf3 Nf6 Ng1 Ng8 ";
    // The FEN starts at full move 300. The same 512/513 limit applies there, so the bound counts
    // moves played rather than the move number.
    const std::string lateFen = "[FEN \"4k3/8/8/8/8/8/8/4K1N1 w - - 0 300\"]\n";
    struct Case {
        std::string in;
        const char* error;
        int result;
        std::size_t moves;
    } cases[] = {
        {"[White \"A\"]\n[Black \"B\"]\n\n1. e4 e5 2. Nf3 1-0\n", "", 0, 3},
        {"1. e4 (1. d4 d5) e5 *\n", "", 3, 2},
        {"1. e4 (1. d4 (1. c4 c5) (1. b3) d5) e5 0-1\n", "", 1, 2},
        {"1. e4 $1 e5 $2 1/2-1/2\n", "", 2, 2},
        {"1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5 4.O-O Nf6 *\n", "", 3, 8},
        {"1. e4 e5 1-0", "", 0, 2},  // the last line without its line feed
        {"3. e4 e5 *\n", "", 3, 2},  // a wrong move number is only a warning
        {"99999999999999999999999. e4 *\n", "", 3, 1},
        {"1... e4 *\n", "", 3, 1},
        {"[White \"A\" x]\n[Black \"B\"]\n1. e4 *\n", "", 3, 1},
        {"{only a comment}\n", "No match.", -1, 0},
        {"", "No match.", -1, 0},
        {"1. e4! e5 *\n", "No match.", -1, 1},
        {"1. e4 e5 2. Nf3\n", "No match.", -1, 3},
        {"1. 0-0 *\n", "Syntax Error in SAN-Move.", -1, 0},
        {"1. e9 *\n", "Syntax Error in SAN-Move.", -1, 0},
        {"1. e5 *\n", "SAN-Move not possible.", -1, 0},
        {"1. e4 e5 2. Ke3 *\n", "SAN-Move not possible.", -1, 2},
        {"[FEN \"4k3/8/8/8/8/8/8/N3K2N w - - 0 1\"]\n1. Ng3 *\n", "", 3, 1},
        {"[FEN \"4k3/8/8/8/8/2N3N1/8/4K3 w - - 0 1\"]\n1. Ne4 *\n", "Move is ambiguous.", -1, 0},
        {"1. e4 (1. d4 *\n", "Unexpected end of file in RAV.", -1, 1},
        {"1. e4 " + nested(64) + "*\n", "", 3, 1},
        {"1. e4 " + nested(65) + "*\n", "Variations nested more than 64 deep.", -1, 1},
        {"[FEN \"8/8/8/8/8/8/8/8 w - - 0 1\"]\n1. e4 *\n", "FEN tag not recognized.", -1, 0},
        {"[FEN \"nonsense\"]\n*\n", "FEN tag not recognized.", -1, 0},
        {repeat(knights, 128) + "*\n", "", 3, 512},
        {repeat(knights, 128) + "Nf3 *\n", GAME_FULL_MESSAGE, -1, 512},
        {lateFen + repeat("Nf3 Ke7 Ng1 Ke8 ", 128) + "*\n", "", 3, 512},
        {lateFen + repeat("Nf3 Ke7 Ng1 Ke8 ", 128) + "Nf3 *\n", GAME_FULL_MESSAGE, -1, 512},
        {"[Event \"x\"\n", "No match.", -1, 0},
        {std::string("\x7f" "ELF\x02\x01\x00\x00\xff\xfe", 10), "No match.", -1, 0},  // a binary file
    };
    for (const Case& c : cases) {
        Read r = readPgn(c.in);
        // Only the first 60 characters label a failure, because some inputs run to thousands of
        // characters.
        const std::string head = c.in.substr(0, 60);
        EXPECT_EQ(r.error, c.error) << head;
        // Move counts are checked even for failing games. Moves before the bad token are kept: "1.
        // e4 e5 2. Ke3" fails with 2 moves.
        EXPECT_EQ(r.moves.size(), c.moves) << head;
        if (c.result >= 0) {
            EXPECT_EQ(r.result, c.result) << head;
        }
    }

    // White appears twice, and the later value "C" replaces "A". The tag count stays at 2.
    Read tags = readPgn("[White \"A\"]\n[Black \"B\"]\n[White \"C\"]\n1. e4 e5 2. Nf3 1-0\n");
    EXPECT_EQ(tags.tags.size(), 2u);
    EXPECT_EQ(tags.tags["White"], "C");
    EXPECT_EQ(tags.moves, (std::vector<std::string>{"e2e4", "e7e5", "g1f3"}));
    // This reads the shared board after the reader played e4 e5 Nf3.
    EXPECT_EQ(Board::getHandle()->sideToMove(), 1);
    // A tag pair with a stray token is dropped whole. Only Black survives.
    Read skipped = readPgn("[White \"A\" x]\n[Black \"B\"]\n1. e4 *\n");
    EXPECT_EQ(skipped.tags.size(), 1u);
    EXPECT_EQ(skipped.tags.count("Black"), 1u);
}

TEST(PgnReader, LfCrlfAndCrOnlyFilesReadAlike) {
    const std::string log = scratch("error.log");
    // Line ends everywhere the reader looks at them: tags, comments, a variation, two games.
    const std::string lf =
        "[Event \"x\"]\n[White \"A\"]\n\n1. e4 e5 ; to the end\n2. Nf3 {a\nb} Nc6\n(2... d6\n3. d4) 3. Bb5\n1-0\n"
        "\n[Event \"y\nz\"]\n\n1. d4\nd5 *\n";
    // Every LF is replaced, including those inside the comment and the Event string. This tests
    // the tokenizer's line-end handling everywhere, not just between tokens.
    auto withEnds = [&](const std::string& end) {
        std::string out;
        for (char c : lf) out += c == '\n' ? end : std::string(1, c);
        return out;
    };
    const Read first = readPgn(lf, log.c_str());
    // This log is the reference. Each read with a log name starts the file afresh, which is why it
    // can later be compared whole.
    const std::string firstLog = readAll(log);
    EXPECT_EQ(first.error, "");
    EXPECT_EQ(first.games, 2);
    EXPECT_EQ(first.moves, (std::vector<std::string>{"d2d4", "d7d5"}));
    EXPECT_EQ(first.tags.at("Event"), "y\nz");
    EXPECT_NE(firstLog.find("MOVE NO#: 4     f1b5               [lineno=8]\n"), std::string::npos) << firstLog;
    for (const char* end : {"\r\n", "\r"}) {
        const Read r = readPgn(withEnds(end), log.c_str());
        // end[1] is LF for CRLF and NUL for a lone CR. It is only a case label.
        EXPECT_EQ(r.error, "") << end[1];
        EXPECT_EQ(r.games, first.games) << end[1];
        EXPECT_EQ(r.moves, first.moves) << end[1];
        EXPECT_EQ(r.tags, first.tags) << end[1];
        // An equal log means the line numbers match too, so each CRLF and each lone CR counts as
        // exactly one line.
        EXPECT_EQ(readAll(log), firstLog) << end[1];  // the same line numbers too
    }

    // A CR alone between two tokens parts them.
    Read glued = readPgn("[Event \"x\"]\r\r1. e4 e5\r2. Nf3 Nc6 1-0\r");
    EXPECT_EQ(glued.error, "");
    EXPECT_EQ(glued.moves, (std::vector<std::string>{"e2e4", "e7e5", "g1f3", "b8c6"}));
    glued = readPgn("[Event \"x\"]\n\n1. e4\re5 2. Nf3 *\n");
    EXPECT_EQ(glued.error, "");
    EXPECT_EQ(glued.moves, (std::vector<std::string>{"e2e4", "e7e5", "g1f3"}));

    // A CRLF cut by the end of the reader's buffer is still one line end.
    for (std::size_t crAt : {65535u, 65536u}) {
        // pad is crAt bytes long, so the CR falls at offset crAt. 65535 and 65536 put it on either
        // side of a 65536-byte boundary.
        const std::string pad = "{" + std::string(crAt - 2, 'x') + "}";
        readPgn(pad + "\r\n1. e4 *\r\n", log.c_str());
        EXPECT_NE(readAll(log).find("[lineno=2]"), std::string::npos) << crAt;
    }
}

TEST(PgnReader, FilesOfGamesAndTheirEnd) {
    Read two = readPgn("[Event \"1\"]\n1. e4 *\n\n[Event \"2\"]\n1. d4 d5 1/2-1/2\n");
    EXPECT_EQ(two.error, "");
    EXPECT_EQ(two.games, 2);
    EXPECT_EQ(two.moves, (std::vector<std::string>{"d2d4", "d7d5"}));

    PGNParser* p = PGNParser::getHandle();
    dral_test::CaptureOut quiet;
    try {
        // The database is already exhausted after two games. A further nextGame raises code 3
        // instead of rereading anything.
        p->nextGame();
        ADD_FAILURE() << "a game after the last";
    } catch (const ParseErrorException& e) {
        EXPECT_STREQ(e.what(), "No more games in database.");
        EXPECT_EQ(e.code, 3);
    }
    const std::string missing = scratch("missing.pgn");
    const std::string dir = scratch("dir.pgn");
    ::mkdir(dir.c_str(), 0755);
    // A missing path, a directory and a character device all get the same message from
    // openPGNFile.
    for (const std::string& name : {missing, dir, std::string("/dev/null")}) {
        try {
            p->openPGNFile(name.c_str());
            ADD_FAILURE() << name;
        } catch (const ParseErrorException& e) {
            EXPECT_STREQ(e.what(), "File not found.") << name;
        }
    }

    // A read-only file reads like any other.
    const std::string ro = scratch("readonly.pgn");
    ::chmod(ro.c_str(), 0644);
    // chmod 0644 first restores write permission if an earlier run left this file read-only.
    // Without it this write would fail quietly and stale content would be read.
    std::ofstream(ro, std::ios::trunc) << "1. e4 *\n";
    ::chmod(ro.c_str(), 0444);
    // create() with no name turns off the log left by earlier reads before this file is opened.
    p->create();
    EXPECT_NO_THROW(p->openPGNFile(ro.c_str()));
    EXPECT_EQ(p->getMoveList().size(), 1u);

    // Real files: CRLF, Latin-1 names, full-move number 0 and FEN tags.
    for (const char* f : {"wcc_first40.pgn", "mate_in_2_part.pgn", "mate_in_3_part.pgn", "mate_in_4_part.pgn",
                          "eco_part.pgn"}) {
        // The data file's content is copied into in.pgn, so these files go through the same path
        // as the literal inputs above.
        Read r = readPgn(readAll(std::string(DRAL_TEST_DATA) + "/" + f));
        EXPECT_EQ(r.error, "") << f;
        // At least 10 games must be read from each file, so an error or a stop after a few games
        // fails the check.
        EXPECT_GE(r.games, 10) << f;
    }
}

TEST(PgnReader, ErrorLogProtocol) {
    const std::string log = scratch("error.log");
    readPgn("[White \"A\"]\n[Black \"B\"]\n\n1. e4 e5 2. Nf3 1-0\n", log.c_str());
    // Tags are logged in name order, not file order: Black comes before White here.
    EXPECT_EQ(readAll(log),
              "------------------------------------\n"
              "             taglist\n"
              "------------------------------------\n"
              "\n"
              "[Black ---> B]\n"
              "[White ---> A]\n"
              "MOVE NO#: 0     e2e4               [lineno=4]\n"
              "MOVE NO#: 1     e7e5               [lineno=4]\n"
              "MOVE NO#: 2     g1f3               [lineno=4]\n"
              "====> RESULT W\n");

    // This one input raises, in the order met, a skipped tag pair, a wrong move number and the
    // stray "!". The log shows each at that point, including the parse error at the end.
    readPgn("[White \"A\" x]\n2. e4 e5!\n", log.c_str());
    EXPECT_EQ(readAll(log),
              "PARSE-FEHLER\n"
              "tokid     = 5\n"
              "lineno    = 1\n"
              "lookahead = SYMBOL\n"
              "-> WARNING: Couldn\xb4t read tagpair in line 1\n"
              "-> SKIPPING\n"
              "------------------------------------\n"
              "             taglist\n"
              "------------------------------------\n"
              "\n"
              "-> Wrong move number indication.\n"
              "MOVE NO#: 0     e2e4               [lineno=2]\n"
              "MOVE NO#: 1     e7e5               [lineno=2]\n"
              "====> RESULT e5\n"
              "PARSE-FEHLER\n"
              "tokid     = 12\n"
              "lineno    = 2\n"
              "lookahead = ???\n");

    // A failing move is logged with the empty move; without a log name nothing is written.
    readPgn("1. Ke2 *\n", log.c_str());
    // A move that cannot be played is logged as a8a8 before the error is raised.
    EXPECT_NE(readAll(log).find("MOVE NO#: 0     a8a8               [lineno=1]\n"), std::string::npos);
    readPgn("1. e4 *\n");
    // This read passed no log name, so the file still holds the previous read's log with its a8a8.
    EXPECT_NE(readAll(log).find("a8a8"), std::string::npos);

    // A log that cannot be created leaves the reader working, its log off.
    const std::string blocked = scratch("blocked-dir");
    ::mkdir(blocked.c_str(), 0755);
    PGNParser* p = PGNParser::getHandle();
    // create returns false when the log path is a directory, and verbose mode stays off.
    EXPECT_FALSE(p->create(blocked.c_str()));
    EXPECT_FALSE(p->isVerbose());
    const std::string path = scratch("in.pgn");
    std::ofstream(path, std::ios::trunc) << "1. e4 *\n";
    dral_test::CaptureOut quiet;
    // The reader still works with its log off.
    EXPECT_NO_THROW(p->openPGNFile(path.c_str()));
}

TEST(PgnReader, ATokenOverTheBoundIsAParseErrorAndReadPast) {
    const std::size_t L = MAX_TOKEN_LENGTH;
    // The error text names the bound, so the message and MAX_TOKEN_LENGTH cannot drift apart.
    EXPECT_NE(std::string(TOKEN_TOO_LONG).find(std::to_string(L) + " characters"), std::string::npos);
    const std::string atBound(L, 'x');
    const std::string over(L + 1, 'x');
    struct Case {
        const char* what;
        std::string in;
        const char* error;
        std::size_t moves;
        std::size_t tags;
    } cases[] = {
        {"a tag value at the bound", "[Event \"" + atBound + "\"]\n1. e4 *\n", "", 1, 1},
        // A tag pair that fails is skipped, as for any other bad token in it.
        {"a tag value over it", "[Event \"" + over + "\"]\n[White \"A\"]\n1. e4 *\n", "", 1, 1},
        {"a string that never ends", "[Event \"" + over + std::string(3 * L, '\0'), TOKEN_TOO_LONG, 0, 0},
        {"a tag name over it", "[" + std::string(L + 1, 'E') + " \"x\"]\n1. e4 *\n", "", 1, 0},
        {"a symbol at the bound", "1. e4 " + std::string(L, 'a') + " *\n", "Syntax Error in SAN-Move.", 1, 0},
        {"a symbol over it", "1. e4 " + std::string(L + 1, 'a') + " *\n", TOKEN_TOO_LONG, 1, 0},
        {"a symbol over it at the end", "1. e4 " + std::string(2 * L, 'a'), TOKEN_TOO_LONG, 1, 0},
        {"a move number over it", std::string(L + 1, '1') + ". e4 *\n", TOKEN_TOO_LONG, 0, 0},
        {"a result-like symbol over it", "1. e4 1-" + std::string(L, '0') + "\n", TOKEN_TOO_LONG, 1, 0},
        {"a glyph over it", "1. e4 $" + std::string(L + 1, '1') + " e5 *\n", TOKEN_TOO_LONG, 1, 0},
        {"a string in a variation", "1. e4 (1. d4 \"" + over + "\") e5 *\n", TOKEN_TOO_LONG, 1, 0},
        // Comments keep nothing, so any length reads.
        {"a long brace comment", "1. e4 {" + std::string(3 * L, 'x') + "} e5 *\n", "", 2, 0},
        {"a long line comment", "1. e4 ;" + std::string(3 * L, 'x') + "\ne5 *\n", "", 2, 0},
    };
    for (const Case& c : cases) {
        Read r = readPgn(c.in);
        EXPECT_EQ(r.error, c.error) << c.what;
        EXPECT_EQ(r.moves.size(), c.moves) << c.what;
        EXPECT_EQ(r.tags.size(), c.tags) << c.what;
    }
    // A token exactly at the bound is kept whole.
    EXPECT_EQ(readPgn("[Event \"" + atBound + "\"]\n1. e4 *\n").tags["Event"], atBound);
    // After the over-long Event pair is skipped, the next pair is read normally.
    EXPECT_EQ(readPgn("[Event \"" + over + "\"]\n[White \"A\"]\n1. e4 *\n").tags["White"], "A");
    // A line end in a string is one character whatever its form.
    for (const char* end : {"\n", "\r\n", "\r"}) {
        // The fits string plus any line end is exactly L characters, because every line end
        // becomes one LF. The full string plus a line end is L+1, so its pair is skipped and only
        // Event remains.
        const std::string fits(L - 1, 'x'), full(L, 'x');
        Read r = readPgn("[Event \"" + fits + end + "\"]\n[White \"" + full + end + "\"]\n1. e4 *\n");
        EXPECT_EQ(r.error, "") << end[1];
        EXPECT_EQ(r.tags.size(), 1u) << end[1];
        EXPECT_EQ(r.tags["Event"], fits + "\n") << end[1];
    }

    // The tokenizer reads past the token and raises nothing; the grammar does where it meets it.
    EXPECT_EQ(tokens("\"" + over + "\" e4"), "15 11:e4");
    EXPECT_EQ(tokens(std::string(L + 1, 'a') + " 17"), "15 1:17");
    EXPECT_EQ(tokens("$" + std::string(L + 1, '1') + "\n*"), "15 3");
    EXPECT_EQ(tokens("\"" + over), "15");
    EXPECT_EQ(tokens(std::string(L + 1, 'a')), "15");
    // Exactly L characters is still an ordinary symbol.
    EXPECT_EQ(tokens(std::string(L, 'a')), "11:" + std::string(L, 'a'));
}

// The token after a tag pair or after a game's result belongs to what follows: an
// over-long one there fails the game it starts, as any bad token does, and no game
// takes the tags or moves of the next.
TEST(PgnReader, AnOverLongTokenFailsTheGameItStandsIn) {
    const std::size_t L = MAX_TOKEN_LENGTH;
    auto game = [](const std::string& event, const std::string& moves) {
        // The [Result] tag and the blank lines give each game a full header, so the bad token in
        // game "two" comes right after a tag pair.
        return "[Event \"" + event + "\"]\n[Result \"*\"]\n\n" + moves + " *\n\n";
    };
    struct Case {
        const char* what;
        std::string moves;
        const char* error;
    } cases[] = {
        {"a bad character", "@ 1. d4", "No match."},
        {"a move number", std::string(L + 1, '1') + ". d4", TOKEN_TOO_LONG},
        {"a move", std::string(L + 1, 'e') + " d4", TOKEN_TOO_LONG},
        {"a glyph", "$" + std::string(L + 1, '1') + " d4", TOKEN_TOO_LONG},
        {"a string", "\"" + std::string(L + 1, 'x') + "\" 1. d4", TOKEN_TOO_LONG},
    };
    for (const Case& c : cases) {
        // Only game "one" counts as read. The failing game's tags are reported, never those of
        // game "three", and no moves.
        Read r = readPgn(game("one", "1. e4") + game("two", c.moves) + game("three", "1. c4"));
        EXPECT_EQ(r.error, c.error) << c.what;
        EXPECT_EQ(r.games, 1) << c.what;
        EXPECT_EQ(r.tags, (std::map<std::string, std::string>{{"Event", "two"}, {"Result", "*"}})) << c.what;
        EXPECT_TRUE(r.moves.empty()) << c.what;
    }

    // After a game's result: the game is read whole, the next one fails, and the
    // one after that is read (its moves only, none of the failed one's).
    struct After {
        const char* what;
        std::string in;
        // An empty value means the next nextGame reads the game after the failed one.
        const char* next;  // what a further nextGame raises, "" when it reads c4
    } afters[] = {
        {"a game without tags", "1. e4 *\n\n" + std::string(L + 1, '1') + ". d4 *\n\n1. c4 *\n", ""},
        {"the end of the file", "1. e4 *\n" + std::string(L + 1, 'a'), "No more games in database."},
    };
    for (const After& a : afters) {
        Read r = readPgn(a.in);
        // The token after "1. e4 *" starts the next game. That game fails, while the first one
        // counts as read.
        EXPECT_EQ(r.error, TOKEN_TOO_LONG) << a.what;
        EXPECT_EQ(r.games, 1) << a.what;
        EXPECT_TRUE(r.moves.empty()) << a.what;
        dral_test::CaptureOut quiet;
        PGNParser* p = PGNParser::getHandle();
        std::string next;
        try {
            p->nextGame();
        } catch (const ParseErrorException& e) {
            next = e.what();
        }
        EXPECT_EQ(next, a.next) << a.what;
        if (next.empty()) {
            // After the failed game, only c2c4 of the following game is present, and the database
            // is then at its end.
            ASSERT_EQ(p->getMoveList().size(), 1u) << a.what;
            EXPECT_EQ(p->getMoveList()[0].toString(), "c2c4") << a.what;
            EXPECT_TRUE(p->end_of_pgn_db()) << a.what;
        }
    }

    // Logged where the grammar meets it, after what was read before it, as "@" is.
    const std::string log = scratch("error.log");
    readPgn(game("one", "1. e4 e5") + game("two", "\n\n" + std::string(L + 1, 'e')), log.c_str());
    const std::string text = readAll(log);
    EXPECT_NE(text.find("[Event ---> two]\n"
                        "[Result ---> *]\n"
                        "====> RESULT *\n"
                        "PARSE-FEHLER\n"
                        "lineno    = 11\n"
                        "-> " +
                        std::string(TOKEN_TOO_LONG) + "\n"),
              std::string::npos)
        << text.substr(0, 2000);
}

// Every pair counts toward the bound, whether its name is new, repeated or the pair skipped.
TEST(PgnReader, AGameHasAtMostMaxTagPairs) {
    // The message names the bound, so the message and MAX_TAG_PAIRS are checked against each
    // other.
    EXPECT_NE(std::string(TOO_MANY_TAG_PAIRS).find(std::to_string(MAX_TAG_PAIRS) + " tag pairs"), std::string::npos);
    auto pairs = [](int n, const std::string& pair) {
        std::string out;
        for (int i = 0; i < n; ++i) {
            std::string p = pair;
            const auto at = p.find('#');
            // Only the first '#' is replaced, by the pair's index. For example, "[T# \"v\"]" gives
            // T0, T1 and so on.
            if (at != std::string::npos) p.replace(at, 1, std::to_string(i));
            out += p + "\n";
        }
        return out;
    };
    struct Case {
        const char* what;
        std::string in;
        const char* error;
        std::size_t tags;
    } cases[] = {
        {"distinct names at the bound", pairs(MAX_TAG_PAIRS, "[T# \"v\"]"), "", MAX_TAG_PAIRS},
        {"distinct names over it", pairs(MAX_TAG_PAIRS + 1, "[T# \"v\"]"), TOO_MANY_TAG_PAIRS, MAX_TAG_PAIRS},
        {"one name repeated", pairs(MAX_TAG_PAIRS + 1, "[Event \"v\"]"), TOO_MANY_TAG_PAIRS, 1},
        {"skipped pairs", pairs(MAX_TAG_PAIRS, "[T# x]") + "[White \"A\"]\n", TOO_MANY_TAG_PAIRS, 0},
    };
    for (const Case& c : cases) {
        Read r = readPgn(c.in + "\n1. e4 *\n");
        EXPECT_EQ(r.error, c.error) << c.what;
        EXPECT_EQ(r.tags.size(), c.tags) << c.what;
        // A game that breaks the bound fails before its moves, so its move count is 0.
        EXPECT_EQ(r.moves.size(), *c.error ? 0u : 1u) << c.what;
    }
    // The bound is per game.
    const std::string full = pairs(MAX_TAG_PAIRS, "[T# \"v\"]") + "1. e4 *\n\n";
    // Two games, each at the bound, are both read, so the count resets for every game.
    Read two = readPgn(full + full);
    EXPECT_EQ(two.error, "");
    EXPECT_EQ(two.games, 2);

    const std::string log = scratch("error.log");
    // Event plus MAX_TAG_PAIRS Site pairs makes the last Site the first pair over the bound. The
    // log names its line and shows no tag list, because the game fails before the list is written.
    readPgn("[Event \"x\"]\n" + pairs(MAX_TAG_PAIRS, "[Site \"y\"]") + "1. e4 *\n", log.c_str());
    EXPECT_EQ(readAll(log), std::string("PARSE-FEHLER\nlineno    = 1001\n-> ") + TOO_MANY_TAG_PAIRS + "\n");
}

TEST(PgnReader, AnOverLongTokenIsLoggedWithItsLine) {
    const std::string log = scratch("error.log");
    // Line feeds inside the string count; the pair is skipped, the game read.
    Read r = readPgn("[Event \"" + std::string(MAX_TOKEN_LENGTH, 'x') + "\n\nx\"]\n1. e4 *\n", log.c_str());
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(readAll(log),
              std::string("PARSE-FEHLER\n"
                          "lineno    = 3\n"
                          "-> ") +
                  TOKEN_TOO_LONG +
                  "\n"
                  "-> WARNING: Couldn\xb4t read tagpair in line 3\n"
                  "-> SKIPPING\n"
                  "------------------------------------\n"
                  "             taglist\n"
                  "------------------------------------\n"
                  "\n"
                  "MOVE NO#: 0     e2e4               [lineno=4]\n"
                  "====> RESULT *\n");

    r = readPgn("1. e4 e5 2. " + std::string(MAX_TOKEN_LENGTH + 1, 'N') + " *\n", log.c_str());
    EXPECT_EQ(r.error, TOKEN_TOO_LONG);
    const std::string text = readAll(log);
    EXPECT_NE(text.find("MOVE NO#: 1     e7e5               [lineno=1]\n"
                        "PARSE-FEHLER\n"
                        "lineno    = 1\n"
                        "-> " +
                        std::string(TOKEN_TOO_LONG) + "\n"),
              std::string::npos)
        << text;
}

// The EPD suite runner "runepd" in process: the line parser, and the arguments it
// refuses before it touches the clock or a file.
#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "board/board.h"
#include "shell/controller.h"
#include "shell/tools.h"
#include "support/capture.h"
#include "support/dral_run.h"
#include "support/test_controller.h"

using dral_test::controller;
using dral_test::fileExists;
using dral_test::writeFile;

namespace {

const std::string MATE1 = "6k1/5ppp/8/8/8/8/8/R5K1 w - -";

// The Controller's game and clock as they were, back when it ends: the tests of
// this binary share the one Controller, and some read its state at start-up.
int Controller::* const kGameAndClock[] = {&Controller::status,   &Controller::timeMode, &Controller::movesPerControl,
                                           &Controller::baseTime, &Controller::increment, &Controller::clock,
                                           &Controller::movesLeft, &Controller::resignCount};

class KeepGameAndClock {
public:
    explicit KeepGameAndClock(Controller* controller) : c(controller) {
        for (std::size_t i = 0; i < std::size(kGameAndClock); ++i) saved[i] = c->*kGameAndClock[i];
    }
    ~KeepGameAndClock() {
        for (std::size_t i = 0; i < std::size(kGameAndClock); ++i) c->*kGameAndClock[i] = saved[i];
    }

private:
    Controller* c;
    int saved[std::size(kGameAndClock)];
};

std::string coords(const std::vector<Move>& moves) {
    std::ostringstream os;
    for (const Move& m : moves) os << m << " ";
    return os.str();
}

}  // namespace

TEST(EpdParse, OperationsKindsAndMoves) {
    Board* b = controller()->board;
    struct Case {
        std::string line;
        bool ok;
        int kind;
        const char* id;
        const char* moves;
    };
    const Case cases[] = {
        {MATE1 + " bm Ra8#; id \"m1\";", true, 2, "\"m1\"", "a1a8 "},
        {MATE1 + " am Ra8 Rb1; id \"two\"; c0 \"x\";", true, 1, "\"two\"", "a1a8 a1b1 "},
        // Other opcodes are skipped, the id may come first, an operand may be empty.
        {MATE1 + " id \"first\"; dm 1; bm Ra8#;", true, 2, "\"first\"", "a1a8 "},
        {MATE1 + " bm ; id \"none\";", true, 2, "\"none\"", ""},
        // An opcode runs to the blank: "am;" is no "am".
        {MATE1 + " am; id \"x\";", true, 0, "\"x\"", ""},
        {MATE1 + " c0 \"no moves at all\";", true, 0, "", ""},
        {MATE1 + " ", true, 0, "", ""},
        {MATE1, false, 0, "", ""},
        // The fifth field swallows the first operation.
        {MATE1 + " 0 1 bm Ra8#; id \"clock\";", true, 0, "\"clock\"", ""},
        {MATE1 + " bm Ra8#; am Rb1;", false, 0, "", ""},
        {MATE1 + " bm Ra8#; bm Rb1;", false, 0, "", ""},
        {MATE1 + " bm Rb8;", false, 0, "", ""},
        {MATE1 + " bm Ra8#  Rb1;", false, 0, "", ""},  // an empty move between two blanks
        {MATE1 + " bm Zz9;", false, 0, "", ""},
        {"6k1/5ppp/8/8/8/8/8/R5K1 w -", false, 0, "", ""},
        {"this is no EPD line", false, 0, "", ""},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 bm e5 Nf6; id \"ep\";", true, 2, "\"ep\"",
         "e7e5 g8f6 "},
    };
    for (const Case& c : cases) {
        std::string id = "old";
        int kind = -1;
        std::vector<Move> moves;
        dral_test::CaptureOut quiet;
        const bool ok = parseEPDLine(c.line, id, kind, moves, b);
        EXPECT_EQ(ok, c.ok) << c.line;
        if (!ok || !c.ok) continue;
        EXPECT_EQ(kind, c.kind) << c.line;
        EXPECT_EQ(id, c.id) << c.line;
        EXPECT_EQ(coords(moves), c.moves) << c.line;
    }
}

TEST(EpdParse, AlwaysClockZeroAndMoveOne) {
    Board* b = controller()->board;
    std::string id;
    int kind = 0;
    std::vector<Move> moves;
    dral_test::CaptureOut quiet;
    ASSERT_TRUE(parseEPDLine(MATE1 + " bm Ra8#;", id, kind, moves, b));
    EXPECT_EQ(b->fifty, 0);
    EXPECT_EQ(b->plyCount, 0);
    EXPECT_EQ(b->sideToMove(), 2);
}

TEST(EpdRunner, RefusedArgumentsLeaveClockAndFilesAlone) {
    Controller* c = controller();
    const KeepGameAndClock keep(c);
    const dral_test::InScratchDir here("epd-inprocess");
    writeFile("m1.epd", MATE1 + " bm Ra8#; id \"m1\";\n");
    ::mkdir("adir.epd", 0755);
    ::unlink("fifo.epd");
    ASSERT_EQ(::mkfifo("fifo.epd", 0644), 0);
    ::unlink("loser.epd");
    c->timeMode = 1;
    c->baseTime = 300000;
    const std::pair<const char*, const char*> cases[] = {
        {"m1.epd", "Illegal value for time."},
        {"m1.epd 0", "Illegal value for time."},
        {"+ m1.epd -5", "Illegal value for time."},
        {"m1.epd x", "Illegal value for time."},
        {"", "Illegal value for time."},
        {"+", "Illegal value for time."},
        {"missing.epd 1", "Couldn't open file."},
        {"+ adir.epd 1", "Couldn't open file."},
        {"fifo.epd 1", "Couldn't open file."},
    };
    for (const auto& cs : cases) {
        try {
            c->processCommand(std::string("runepd ") + cs.first);
            ADD_FAILURE() << cs.first << " was accepted";
        } catch (const BadCmdException& e) {
            EXPECT_EQ(e.message, cs.second) << cs.first;
            EXPECT_EQ(e.code, std::string(cs.second) == "Couldn't open file." ? 3 : 2) << cs.first;
        }
    }
    EXPECT_EQ(c->timeMode, 1);
    EXPECT_EQ(c->baseTime, 300000);
    EXPECT_FALSE(fileExists("loser.epd"));
    EXPECT_FALSE(fileExists("results.unl"));

    // Accepted: a fixed time per move from now on; a huge time is clamped, not wrapped.
    {
        dral_test::CaptureOut quiet;
        c->processCommand("runepd m1.epd 99999999999999999999");
    }
    EXPECT_EQ(c->timeMode, 0);
    EXPECT_EQ(c->baseTime, 2147483 * 1000);
    {
        dral_test::CaptureOut quiet;
        c->processCommand("runepd m1.epd 3");
    }
    EXPECT_EQ(c->baseTime, 3000);
    // The game goes on from the suite's last position.
    EXPECT_EQ(c->getStatus() & (WAIT_MV | WTM), WAIT_MV | WTM);
    ::unlink("fifo.epd");
}


// The protocol front end driven through pipes, as a chess interface drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

#include "support/xboard_pipe.h"

namespace {

const char* kFeatureLine =
    "feature playother=1 sigint=0 time=1 setboard=1 analyze=1 colors=0 myname=\"Dral 0.19 JA by Hobrin\" done=1";

// How long a wait for an answer may last: an answer that comes at all comes far
// sooner, on however loaded a machine.
const int kPatienceMs = dral_test::kHangBoundMs;

const std::regex kMoveLine("move [a-h][1-8][a-h][1-8][qrbn]?");
const std::regex kThinkingLine(R"(\s*\d+\s+-?\d+\s+\d+\s+\d+\s.*)");

class Engine {
public:
    explicit Engine(const std::string& ini = "") {
        if (!ini.empty()) dir.write("dral.ini", ini);
        started = pipe.start(DRAL_BINARY, {"-xboard"}, dir.path());
        // Past the start-up lines, so later reads see protocol output only.
        if (started) {
            pipe.send("xbstart");
            started = pipe.waitFor("Error (unknown command): xbstart", kPatienceMs);
        }
    }

    void send(const std::string& line) { pipe.send(line); }
    // A new game in force mode, set up from fen ("" keeps the initial position).
    void forceSetUp(const std::string& fen) {
        send("new");
        send("force");
        if (!fen.empty()) send("setboard " + fen);
    }
    // The same without pondering, on a fast clock.
    void quietForceSetUp(const std::string& fen) {
        forceSetUp(fen);
        send("easy");
        fastClock();
    }

    // Sends an unknown word and returns every line printed before its answer; an
    // answer that never comes fails the test.
    std::vector<std::string> sync(int timeoutMs = kPatienceMs) {
        std::string tag = "xbsync" + std::to_string(++syncs);
        pipe.clearSeen();
        pipe.send(tag);
        bool ok = pipe.waitFor("Error (unknown command): " + tag, timeoutMs);
        EXPECT_TRUE(ok) << "no answer to " << tag;
        std::vector<std::string> out = pipe.seen();
        if (ok) out.pop_back();
        return out;
    }

    // Reads until a line starts with prefix; the lines read are in lines().
    ::testing::AssertionResult waitFor(const std::string& prefix, int timeoutMs, std::string* found = nullptr) {
        pipe.clearSeen();
        return pipe.waitFor(prefix, timeoutMs, found);
    }
    const std::vector<std::string>& lines() const { return pipe.seen(); }
    bool ended() { return pipe.ended(); }

    // Reads until a thinking line comes: the engine is searching.
    bool thinks() {
        const long long deadline = dral_test::nowMs() + kPatienceMs;
        std::string line;
        while (pipe.readLine(line, static_cast<int>(std::max(0LL, deadline - dral_test::nowMs()))))
            if (std::regex_match(line, kThinkingLine)) return true;
        return false;
    }
    // "analyze" in a new game with "post": thinking lines come.
    bool analysesNewGame() {
        send("new");
        send("post");
        send("analyze");
        return thinks();
    }
    // Reads until half a second passes without a line; the thinking lines among
    // what came (none from an engine that is not searching).
    int lateThinkingLines() {
        pipe.clearSeen();
        pipe.drain(500, 1000);
        return static_cast<int>(std::count_if(pipe.seen().begin(), pipe.seen().end(), [](const std::string& l) {
            return std::regex_match(l, kThinkingLine);
        }));
    }
    // The engine's own user and system time so far: what it computed, however long
    // a loaded machine made that take.
    double cpuSeconds() const { return pipe.process().cpuSeconds(); }

    // A clock of one second in a five-minute sudden-death game: moves of a few
    // dozen milliseconds. Only accepted before the engine starts playing.
    void fastClock() {
        send("level 0 5 0");
        send("time 100");
    }
    // On that clock the engine, Black in a new game, answers e2e4 with a move (in reply).
    bool answersE2e4(std::string* reply = nullptr) {
        fastClock();
        send("e2e4");
        return waitFor("move ", kPatienceMs, reply);
    }
    // On that clock "go" makes the engine take the side to move and move at once.
    bool movesOnGo() {
        fastClock();
        send("go");
        std::string reply;
        return waitFor("move ", kPatienceMs, &reply) && std::regex_match(reply, kMoveLine);
    }

    int quit() {
        send("quit");
        return pipe.waitExit(kPatienceMs);
    }

    std::string log() const { return dir.read("dral.log"); }

    XbScratch dir;
    XBoardPipe pipe;
    bool started = false;
    int syncs = 0;
};

// What the interface reads as answers: without the hash-clearing and set-up
// progress lines of "new" and "setboard", and without thinking lines.
std::vector<std::string> protocolLines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines) {
        if (l.rfind("Clearing ", 0) == 0 || l.rfind("Setting up FEN", 0) == 0 || l.rfind("Loading ", 0) == 0 ||
            l.rfind("OK.", 0) == 0 || std::regex_match(l, kThinkingLine))
            continue;
        out.push_back(l);
    }
    return out;
}

int countMatching(const std::vector<std::string>& lines, const std::regex& re) {
    int n = 0;
    for (const std::string& l : lines)
        if (std::regex_match(l, re)) ++n;
    return n;
}

int countPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) ++n;
    return n;
}

TEST(XBoardProtocol, ProtoverPrintsTheFeatureLineOnceAndQuitEnds) {
    Engine e;
    ASSERT_TRUE(e.started);
    e.send("xboard");
    e.send("protover 2");
    std::vector<std::string> out = e.sync();
    ASSERT_EQ(countPrefix(out, "feature"), 1);
    for (const std::string& l : out) {
        if (l.rfind("feature", 0) == 0) {
            EXPECT_EQ(l, kFeatureLine);
        }
    }
    // No console banner or prompt in protocol mode.
    EXPECT_EQ(countPrefix(out, "DRAL>"), 0);
    for (const std::string& l : out) EXPECT_EQ(l.find("VERSION"), std::string::npos) << l;

    e.send("accepted done");
    e.send("random");
    e.send("otim 1000");
    EXPECT_TRUE(protocolLines(e.sync()).empty());
    // Interfaces may interrupt before they have read sigint=0; the engine lives on.
    e.pipe.signal(SIGINT);
    EXPECT_TRUE(protocolLines(e.sync()).empty());
    EXPECT_EQ(e.quit(), 0);
}

TEST(XBoardProtocol, TheConsoleLineXboardSwitchesToTheProtocol) {
    XbScratch dir;
    XBoardPipe pipe;
    ASSERT_TRUE(pipe.start(DRAL_BINARY, {}, dir.path()));
    pipe.send("xboard");
    pipe.send("protover 2");
    std::string line;
    ASSERT_TRUE(pipe.waitFor("feature ", kPatienceMs, &line));
    EXPECT_EQ(line, kFeatureLine);
    pipe.send("foo");
    EXPECT_TRUE(pipe.waitFor("Error (unknown command): foo", kPatienceMs));
    pipe.send("quit");
    EXPECT_EQ(pipe.waitExit(kPatienceMs), 0);
}

TEST(XBoardProtocol, UnknownCommandsAreEchoedWhole) {
    Engine e;
    ASSERT_TRUE(e.started);
    const std::string longLine(300, 'x');
    struct Case {
        std::string line;
        std::string answer;
    } cases[] = {
        {"foo", "Error (unknown command): foo"},
        {"foo bar  baz", "Error (unknown command): foo bar  baz"},
        {" new", "Error (unknown command):  new"},  // a leading blank is the empty word
        {"", "Error (unknown command): "},
        {"NEW", "Error (unknown command): NEW"},  // words are case-sensitive
        {"i2i4", "Error (unknown command): i2i4"},  // not a coordinate move
        {"e9e4", "Error (unknown command): e9e4"},
        {longLine, "Error (unknown command): " + std::string(255, 'x')},  // rest of the line is skipped
        {std::string("foo\0bar", 7), "Error (unknown command): foo"},  // a NUL ends the line
    };
    for (const Case& c : cases) {
        e.send(c.line);
        std::vector<std::string> out = e.sync();
        ASSERT_EQ(out.size(), 1u) << "line [" << c.line << "]";
        EXPECT_EQ(out[0], c.answer);
    }
    // A tab ends the word like a blank.
    e.send("new\t");
    EXPECT_TRUE(protocolLines(e.sync()).empty());
    EXPECT_EQ(e.quit(), 0);
}

TEST(XBoardProtocol, NewThenAMoveGetsAReplyAndTheEngineWaits) {
    Engine e;
    ASSERT_TRUE(e.started);
    e.send("new");
    std::string reply;
    ASSERT_TRUE(e.answersE2e4(&reply));
    EXPECT_TRUE(std::regex_match(reply, kMoveLine)) << reply;
    // Waiting for White now: nothing more is played without a move.
    std::vector<std::string> out = e.sync();
    EXPECT_EQ(countPrefix(out, "move"), 0);

    // "usermove" is the same as a bare move; a second reply follows.
    e.send("force");
    e.send("new");
    e.fastClock();
    e.send("usermove d2d4");
    ASSERT_TRUE(e.waitFor("move ", kPatienceMs, &reply));
    EXPECT_TRUE(std::regex_match(reply, kMoveLine)) << reply;
    EXPECT_EQ(e.quit(), 0);
}

TEST(XBoardProtocol, GoAndPlayotherChooseTheEnginesColour) {
    Engine e;
    ASSERT_TRUE(e.started);
    // go: the engine takes the side to move and moves at once.
    e.send("new");
    ASSERT_TRUE(e.movesOnGo());
    std::string reply;

    // playother: the engine takes the other side and waits for the move.
    e.send("new");
    e.fastClock();
    e.send("playother");
    EXPECT_EQ(countPrefix(e.sync(), "move"), 0);
    e.send("g1f3");
    ASSERT_TRUE(e.waitFor("move ", kPatienceMs, &reply));

    // After "new" the engine plays Black and does not move by itself, and an
    // "exit" outside analysis changes nothing.
    e.send("new");
    e.send("exit");
    EXPECT_EQ(countPrefix(e.sync(), "move"), 0);
    EXPECT_TRUE(e.answersE2e4());
    EXPECT_EQ(e.quit(), 0);
}

TEST(XBoardProtocol, WhiteAndBlackHandTheTurnToTheirSide) {
    // After the word, "playother" gives the engine the side not to move, so the
    // move sent is legal only when the word left the right side to move.
    struct Case {
        const char* before;  // a move made in force mode, or none
        const char* word;
        const char* move;
    } cases[] = {
        {"", "white", "e2e4"},      // White to move already: nothing to switch
        {"e2e4", "white", "d2d4"},  // Black to move: White gets the turn
        {"", "black", "e7e5"},      // White to move: Black gets the turn
        {"e2e4", "black", "e7e5"},  // Black to move already
    };
    for (const Case& c : cases) {
        Engine e;
        ASSERT_TRUE(e.started);
        e.send("new");
        e.send("force");
        e.fastClock();
        if (*c.before) e.send(c.before);
        e.send(c.word);
        e.send("playother");
        e.send(c.move);
        std::string reply;
        EXPECT_TRUE(e.waitFor("move ", kPatienceMs, &reply)) << c.word << " after [" << c.before << "]";
        for (const std::string& l : e.lines()) EXPECT_EQ(l.rfind("Illegal", 0), std::string::npos) << l;
        EXPECT_EQ(e.quit(), 0);
    }
}

TEST(XBoardProtocol, AWhiteAndBlackPairWithNoMoveBetweenChangesNothing) {
    // What an interface that still sends the pair around Machine White (black ...
    // white) or Machine Black (white ... black) must find after it.
    struct Case {
        const char* what;
        const char* fen;  // set up in force mode; "" for a new game in force mode
        std::vector<std::string> lines;
        std::vector<std::string> answer;  // to the last line
    } cases[] = {
        {"the only move is a capture en passant", "1r6/3p4/4k3/4P3/8/2n5/8/K7 b - - 0 1",
         {"d7d5", "black", "time 3000", "otim 3000", "white", "go"}, {"move e5d6"}},
        {"the same for Black", "k7/8/2N5/8/4p3/4K3/3P4/1R6 w - - 0 1",
         {"d2d4", "white", "time 3000", "otim 3000", "black", "go"}, {"move e4d3"}},
        // Retract Move takes both plies, and the start position is back.
        {"a take-back below the pair", "", {"e2e4", "e7e5", "black", "white", "remove", "e2e4"}, {}},
        // The third time the position stands, a draw.
        {"a repetition across the pair", "",
         {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "white", "black", "f6g8", "go"}, {"1/2-1/2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        ASSERT_TRUE(e.started);
        e.quietForceSetUp(c.fen);
        for (std::size_t i = 0; i + 1 < c.lines.size(); ++i) e.send(c.lines[i]);
        EXPECT_TRUE(protocolLines(e.sync()).empty());
        e.send(c.lines.back());
        EXPECT_EQ(protocolLines(e.sync()), c.answer);
        EXPECT_EQ(e.quit(), 0);
    }
}

TEST(XBoardProtocol, WhiteOrBlackIsRefusedIntoCheckAndEndsAGameWithoutMoves) {
    // The word in force mode on a set-up position, then "go" where asked; a move
    // then shows which side is to move.
    struct Case {
        const char* fen;
        const char* word;
        bool go;
        const char* answer;  // to the word (and "go"); "" for none
        const char* move;
        const char* moveAnswer;  // "" when the move is made
    } cases[] = {
        // Without a check the switch is made.
        {"4k3/8/8/8/8/8/8/R4RK1 b - - 0 1", "white", false, "", "a1a2", ""},
        // The side to move is in check: the word is refused, the side to move stays.
        {"4k3/8/8/8/8/8/8/R3R1K1 b - - 0 1", "white", false, "Error (the side not to move would be in check): white",
         "e8d8", ""},
        {"8/8/8/8/8/8/3p4/4K2k w - - 0 1", "black", false, "Error (the side not to move would be in check): black",
         "e1d2", ""},
        // The side that gets the turn is stalemated: "go" reports the draw and neither
        // searches nor moves; the other side's move is refused.
        {"7k/5Q2/6K1/8/8/8/8/8 w - - 0 1", "black", true, "1/2-1/2", "f7f8", "Illegal move (Illegal move.): f7f8"},
        {"7K/5q2/6k1/8/8/8/8/8 b - - 0 1", "white", true, "1/2-1/2", "f7f8", "Illegal move (Illegal move.): f7f8"},
    };
    const auto linesOf = [](const char* text) {
        return *text ? std::vector<std::string>{text} : std::vector<std::string>{};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " in " + c.fen);
        Engine e;
        ASSERT_TRUE(e.started);
        e.forceSetUp(c.fen);
        e.send(c.word);
        if (c.go) e.send("go");
        std::vector<std::string> all = e.sync();
        EXPECT_EQ(countMatching(all, kThinkingLine), 0) << "it searched";
        EXPECT_EQ(protocolLines(all), linesOf(c.answer));
        e.send(c.move);
        EXPECT_EQ(protocolLines(e.sync()), linesOf(c.moveAnswer)) << "the side to move is not the one the word left";
        EXPECT_EQ(e.quit(), 0);
    }
}

TEST(XBoardProtocol, RefusedMovesAreAnsweredAndChangeNothing) {
    Engine e;
    ASSERT_TRUE(e.started);
    e.send("new");
    struct Case {
        std::string line;
        std::string answer;
    } cases[] = {
        {"usermove e2e5", "Illegal move (Illegal move.): e2e5"},
        {"e2e5", "Illegal move (Illegal move.): e2e5"},
        {"usermove e2", "Illegal move (Illegal syntax): e2"},
        {"usermove", "Illegal move (Illegal syntax): "},
    };
    for (const Case& c : cases) {
        e.send(c.line);
        std::vector<std::string> out = protocolLines(e.sync());
        ASSERT_EQ(out.size(), 1u) << c.line;
        EXPECT_EQ(out[0], c.answer);
    }

    // A pinned knight may not leave the line to its king.
    e.send("setboard 4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1");
    e.send("e2c3");
    std::vector<std::string> out = protocolLines(e.sync());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "Illegal move (Illegal move -- would be check!): e2c3");

    // The whole line reaches the move command: "e2e4 xyz" makes e2e4.
    e.send("new");
    e.send("force");
    e.send("e2e4 xyz");
    EXPECT_TRUE(protocolLines(e.sync()).empty());
    e.send("e2e4");
    out = protocolLines(e.sync());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "Illegal move (Illegal move.): e2e4");
    EXPECT_EQ(e.quit(), 0);
}

TEST(XBoardProtocol, RemoveTakesBackTheLastMoveAndItsReplyAlsoWhilePondering) {
    // After Retract Move the user plays e2e4 again: legal only when exactly the two
    // plies went, and answered only by an engine still playing Black.
    struct Case {
        const char* ponder;  // the switch sent, or none (pondering is on at start)
        bool ponders;
    } cases[] = {{"", true}, {"hard", true}, {"easy", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("switch [") + c.ponder + "]");
        Engine e;
        ASSERT_TRUE(e.started);
        e.send("new");
        if (*c.ponder) e.send(c.ponder);
        e.send("post");
        ASSERT_TRUE(e.answersE2e4());
        // The ponder search is running when the retraction comes.
        if (c.ponders) {
            ASSERT_TRUE(e.thinks()) << "no pondering";
        }
        e.send("remove");
        std::vector<std::string> out = e.sync();
        EXPECT_TRUE(protocolLines(out).empty()) << protocolLines(out)[0];
        e.send("e2e4");
        std::string reply;
        ASSERT_TRUE(e.waitFor("move ", kPatienceMs, &reply));
        EXPECT_TRUE(std::regex_match(reply, kMoveLine)) << reply;
        for (const std::string& l : e.lines()) EXPECT_EQ(l.rfind("Illegal", 0), std::string::npos) << l;
        EXPECT_EQ(e.quit(), 0);
        EXPECT_EQ(e.log().find("Pondering on") != std::string::npos, c.ponders);
    }
}

TEST(XBoardProtocol, RemoveAfterTheFirstReplyLetsTheUserReplayHisMove) {
    // 1.e4 and the reply, retract, 1.e4 again: a second reply, no error.
    Engine e;
    ASSERT_TRUE(e.started);
    e.send("xboard");
    e.send("protover 2");
    e.send("new");
    e.send("st 1");
    e.send("e2e4");
    ASSERT_TRUE(e.waitFor("move ", kPatienceMs));
    e.send("remove");
    e.send("e2e4");
    ASSERT_TRUE(e.waitFor("move ", kPatienceMs));
    for (const std::string& l : e.lines()) {
        EXPECT_EQ(l.rfind("Illegal", 0), std::string::npos) << l;
        EXPECT_EQ(l.rfind("Error", 0), std::string::npos) << l;
    }
    EXPECT_EQ(e.quit(), 0);
}

TEST(XBoardProtocol, RemoveNeedsTwoPliesOfThisGameAndKeepsTheState) {
    const std::string refusal = "Error (fewer than two moves to take back): remove";
    struct Case {
        const char* fen;  // set up in force mode; "" for a new game in force mode
        std::vector<std::string> moves;
        const char* answer;  // to "remove"
        const char* probe;   // a move legal only in the position "remove" must leave
    } cases[] = {
        {"", {}, refusal.c_str(), "e2e4"},
        {"", {"e2e4"}, refusal.c_str(), "e7e5"},
        // Nothing below the position set up counts, whatever its move number.
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 10", {}, refusal.c_str(), "e2e4"},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 10", {"e2e4"}, refusal.c_str(), "e8d7"},
        // In force mode both plies go and the engine makes no move of its own.
        {"", {"e2e4", "e7e5"}, "", "e2e4"},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 10", {"e2e4", "e8d7", "e1d2"}, "", "e8d7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("after [") + c.fen + "] and " + std::to_string(c.moves.size()) + " plies");
        Engine e;
        ASSERT_TRUE(e.started);
        e.forceSetUp(c.fen);
        for (const std::string& m : c.moves) e.send(m);
        e.sync();
        e.send("remove");
        const std::vector<std::string> expected =
            *c.answer ? std::vector<std::string>{c.answer} : std::vector<std::string>{};
        EXPECT_EQ(protocolLines(e.sync()), expected);
        e.send(c.probe);
        EXPECT_TRUE(protocolLines(e.sync()).empty()) << "not the position expected";
        EXPECT_EQ(e.quit(), 0);
    }
    // A refused retraction leaves a new game's state: a move is answered.
    Engine e;
    ASSERT_TRUE(e.started);
    e.send("new");
    e.send("remove");
    EXPECT_EQ(protocolLines(e.sync()), std::vector<std::string>{refusal});
    EXPECT_TRUE(e.answersE2e4());
    EXPECT_EQ(e.quit(), 0);
}

TEST(XBoardProtocol, ARefusedPositionIsToldAndNothingIsPlayedUntilOneIsAccepted) {
    const std::vector<std::string> refusal = {"Error! FEN String not recognized.", "tellusererror Illegal position"};
    // Where the engine is asked to play, the user is told why it does not.
    const std::string tell = "tellusererror Illegal position: set up a legal position or start a new game";
    // The side not to move in check, and text that is no FEN at all.
    for (const char* bad : {"7k/8/5Q2/8/8/8/8/K7 w - - 0 1", "xyz"}) {
        SCOPED_TRACE(bad);
        Engine e;
        ASSERT_TRUE(e.started);
        e.forceSetUp(bad);
        e.send("st 1");
        e.send("go");
        std::vector<std::string> all = e.sync();
        EXPECT_EQ(countMatching(all, kThinkingLine), 0) << "it searched";
        std::vector<std::string> expected = refusal;
        expected.push_back("Error (position refused): go");
        expected.push_back(tell);
        EXPECT_EQ(protocolLines(all), expected);
        // Neither moves nor the other side: the interface shows another position.
        e.send("e2e4");
        e.send("playother");
        EXPECT_EQ(protocolLines(e.sync()), (std::vector<std::string>{"Illegal move (position refused): e2e4", tell,
                                                                     "Error (position refused): playother", tell}));
        // An accepted position ends it.
        e.send("setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
        EXPECT_TRUE(e.movesOnGo());
        EXPECT_EQ(e.quit(), 0);
    }

    // In a game under way: the user's next move is refused, not answered in the
    // old game, until "new".
    Engine e;
    ASSERT_TRUE(e.started);
    e.send("new");
    ASSERT_TRUE(e.answersE2e4());
    e.send("setboard 7k/8/5Q2/8/8/8/8/K7 w - - 0 1");
    EXPECT_EQ(protocolLines(e.sync()), refusal);
    e.send("d2d4");
    std::vector<std::string> out = e.sync();
    EXPECT_EQ(protocolLines(out), (std::vector<std::string>{"Illegal move (position refused): d2d4", tell}));
    EXPECT_EQ(countMatching(out, kThinkingLine), 0) << "it searched";
    // Nor are moves of the hidden game taken back; a second refused position keeps it so.
    e.send("undo");
    e.send("remove");
    e.send("setboard xyz");
    e.send("remove");
    EXPECT_EQ(protocolLines(e.sync()),
              (std::vector<std::string>{"Error (position refused): undo", "Error (position refused): remove",
                                        refusal[0], refusal[1], "Error (position refused): remove"}));
    e.send("new");
    EXPECT_TRUE(e.answersE2e4());
    EXPECT_EQ(e.quit(), 0);
}

TEST(XBoardProtocol, ARefusedPositionHoldsTheAnalysisUntilOneIsAccepted) {
    Engine e;
    ASSERT_TRUE(e.started);
    ASSERT_TRUE(e.analysesNewGame());
    e.send("setboard 7k/8/5Q2/8/8/8/8/K7 w - - 0 1");
    e.sync();
    EXPECT_EQ(e.lateThinkingLines(), 0) << "it analysed the old position";
    e.send("setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    EXPECT_TRUE(e.thinks()) << "no analysis of the accepted position";
    e.send("exit");
    e.sync();
    EXPECT_EQ(e.quit(), 0);
}

TEST(XBoardProtocol, AFinishedGameIsReportedOnlyWhenLeavingForce) {
    Engine e;
    ASSERT_TRUE(e.started);
    e.send("new");
    e.send("force");
    for (const char* m : {"f2f3", "e7e5", "g2g4", "d8h4"}) e.send(m);
    // Moves in force mode are made silently, the mate too.
    EXPECT_TRUE(protocolLines(e.sync()).empty());

    e.send("go");
    std::vector<std::string> out = protocolLines(e.sync());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "0-1");
    // Each attempt to play a finished game repeats the result; no move is made.
    e.send("playother");
    out = protocolLines(e.sync());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "0-1");
    e.send("analyze");
    out = e.sync();
    EXPECT_EQ(countPrefix(out, "0-1"), 1);
    EXPECT_EQ(countPrefix(out, "move"), 0);
    EXPECT_EQ(countMatching(out, kThinkingLine), 0);

    // "new" starts over.
    e.send("new");
    EXPECT_TRUE(e.answersE2e4());
    EXPECT_EQ(e.quit(), 0);
}

TEST(XBoardProtocol, ATakeBackReopensAFinishedGame) {
    // The result is reported; after the take-back (and another move) "go" plays on.
    const std::vector<std::string> repetition = {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"};
    struct Case {
        const char* what;
        const char* fen;  // "" for a new game
        std::vector<std::string> moves;
        const char* result;
        std::vector<std::string> takeBack;
    } cases[] = {
        {"a mate taken back in Edit Game", "k7/8/2K5/8/8/8/8/7R w - - 0 1", {"c6b6", "a8b8", "h1h8"}, "1-0",
         {"force", "undo", "h1h7"}},
        {"a mate retracted", "k7/8/2K5/8/8/8/8/7R w - - 0 1", {"c6b6", "a8b8", "h1h8"}, "1-0", {"remove"}},
        {"a repetition", "", repetition, "1/2-1/2", {"force", "undo", "undo", "b1c3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        ASSERT_TRUE(e.started);
        e.quietForceSetUp(c.fen);
        for (const std::string& m : c.moves) e.send(m);
        e.send("go");
        EXPECT_EQ(protocolLines(e.sync()), std::vector<std::string>{c.result});
        for (const std::string& l : c.takeBack) e.send(l);
        e.send("go");
        const std::vector<std::string> out = protocolLines(e.sync());
        ASSERT_EQ(out.size(), 1u) << (out.empty() ? "no answer" : out[0]);
        EXPECT_TRUE(std::regex_match(out[0], kMoveLine)) << out[0];
        EXPECT_EQ(e.quit(), 0);
    }
}

TEST(XBoardProtocol, GameEndsAreReportedWithTheirResult) {
    struct Case {
        const char* fen;
        const char* result;
    } cases[] = {
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "1/2-1/2"},        // stalemate
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "1-0"},            // Black mated
        {"8/8/8/8/8/6k1/6q1/6K1 w - - 0 1", "0-1"},           // White mated
        {"8/8/4k3/8/8/3K4/8/8 w - - 0 1", "1/2-1/2"},         // bare kings
        {"8/8/4k3/8/8/3KB3/8/8 b - - 0 1", "1/2-1/2"},        // king and bishop
    };
    for (const Case& c : cases) {
        Engine e;
        ASSERT_TRUE(e.started);
        e.send("new");
        e.send(std::string("setboard ") + c.fen);
        std::vector<std::string> out = protocolLines(e.sync());
        ASSERT_EQ(out.size(), 1u) << c.fen;
        EXPECT_EQ(out[0], c.result) << c.fen;
        // Reported once: the loop is in force mode now.
        e.send("undo");
        EXPECT_TRUE(protocolLines(e.sync()).empty());
        EXPECT_EQ(e.quit(), 0);
    }
}

TEST(XBoardProtocol, AnEngineMoveThatEndsTheGameComesBeforeTheResult) {
    Engine e;
    ASSERT_TRUE(e.started);
    e.send("new");
    e.send("hard");
    e.send("st 1");
    e.send("setboard 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1");
    e.send("go");
    ASSERT_TRUE(e.waitFor("move ", kPatienceMs));
    EXPECT_EQ(e.lines().back(), "move a1a8");
    std::vector<std::string> out = protocolLines(e.sync());
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], "1-0");
    EXPECT_EQ(countPrefix(out, "move"), 0);
    EXPECT_EQ(e.quit(), 0);
    // No pondering after the game's last move.
    EXPECT_EQ(e.log().find("Pondering"), std::string::npos);
}

TEST(XBoardProtocol, ThreeLostSearchesInARowResign) {
    Engine e;
    ASSERT_TRUE(e.started);
    e.send("new");
    e.send("easy");
    e.send("st 1");
    // A lone black king against queen and rook.
    e.send("setboard 4k3/8/8/8/8/8/8/QR2K3 b - - 0 1");
    std::vector<std::string> out;
    for (int i = 0; i < 3; ++i) {
        e.send("go");
        ASSERT_TRUE(e.waitFor("move ", kPatienceMs)) << "search " << i;
        out = protocolLines(e.sync());
        if (i < 2) {
            EXPECT_TRUE(out.empty()) << out[0];
            // Take the engine's move back and let it search again.
            e.send("force");
            e.send("undo");
        }
    }
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "resign");
    EXPECT_EQ(e.quit(), 0);
}

TEST(XBoardProtocol, LevelIsRefusedWhileTheEngineIsPlaying) {
    Engine e;
    ASSERT_TRUE(e.started);
    e.send("new");
    e.send("level 40 5 0");
    EXPECT_TRUE(protocolLines(e.sync()).empty());
    e.send("time 100");
    e.send("go");
    ASSERT_TRUE(e.waitFor("move ", kPatienceMs));
    e.send("level 40 5 0");
    std::vector<std::string> out = protocolLines(e.sync());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "Error (level? I'm already running!): level");
    // Accepted again in force mode; bad values are dropped without a word.
    e.send("force");
    e.send("level 40 5 0");
    e.send("level 40 0 0");
    e.send("st 0");
    e.send("st abc");
    e.send("time 0");
    e.send("time   500  ");
    EXPECT_TRUE(protocolLines(e.sync()).empty());
    EXPECT_EQ(e.quit(), 0);
}

TEST(XBoardProtocol, HintGivesThePonderMoveOfTheLastSearch) {
    Engine e;
    ASSERT_TRUE(e.started);
    e.send("new");
    e.send("hint");
    // No search has run: no hint.
    EXPECT_TRUE(protocolLines(e.sync()).empty());
    e.send("easy");
    e.send("st 1");
    e.send("e2e4");
    ASSERT_TRUE(e.waitFor("move ", kPatienceMs));
    e.send("hint");
    std::vector<std::string> out = protocolLines(e.sync());
    ASSERT_EQ(countPrefix(out, "Hint: "), 1);
    for (const std::string& l : out) {
        if (l.rfind("Hint: ", 0) == 0) {
            EXPECT_TRUE(std::regex_match("move " + l.substr(6), kMoveLine)) << l;
        }
    }
    EXPECT_EQ(e.quit(), 0);
}

TEST(XBoardProtocol, AHintIsGivenOnlyForThePositionOnTheBoard) {
    // After each of these the position the hint was found for is gone, or came
    // back by another way than a search: no hint until the next search.
    const std::vector<std::vector<std::string>> changes = {
        {"remove"},
        {"undo"},
        {"new"},
        {"setboard rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"},
        {"setboard 7k/8/5Q2/8/8/8/8/K7 w - - 0 1"},  // refused
        {"force", "d2d4"},
        {"force", "undo", "undo", "e2e4"},
    };
    Engine e;
    ASSERT_TRUE(e.started);
    e.send("easy");
    for (const std::vector<std::string>& change : changes) {
        SCOPED_TRACE(change.back());
        e.send("new");
        std::string reply;
        ASSERT_TRUE(e.answersE2e4(&reply));
        e.send("hint");
        EXPECT_EQ(countPrefix(e.sync(), "Hint: "), 1);
        for (const std::string& l : change) e.send(l);
        // The engine's own move back on the board, where a search may not make it.
        if (change.back() == "e2e4") e.send(reply.substr(5));
        e.send("hint");
        EXPECT_EQ(countPrefix(e.sync(), "Hint: "), 0);
    }
    EXPECT_EQ(e.quit(), 0);
}

TEST(XBoardProtocol, AnalyzeThinksUntilExitAndStopsAtOnce) {
    Engine e;
    ASSERT_TRUE(e.started);
    // Thinking lines come while it analyses.
    ASSERT_TRUE(e.analysesNewGame());
    // A move and "new" both lead to a new analysis.
    e.send("e2e4");
    e.sync();
    EXPECT_TRUE(e.thinks()) << "no analysis after the move";
    e.send("new");
    e.sync();
    EXPECT_TRUE(e.thinks()) << "no analysis after new";

    // "exit" ends the analysis at once: an analysis has no end of its own, so the
    // answer to the next line comes only from an engine that stopped searching, and
    // within the search's next look at its input, a fraction of a second of its work.
    const double before = e.cpuSeconds();
    e.send("exit");
    e.sync();
    EXPECT_LT(e.cpuSeconds() - before, 1.5) << "the analysis ran on after exit";
    EXPECT_EQ(e.lateThinkingLines(), 0);
    // Outside analysis "exit" does nothing.
    e.send("exit");
    EXPECT_TRUE(protocolLines(e.sync()).empty());
    EXPECT_EQ(e.quit(), 0);
}

TEST(XBoardProtocol, AMoveThatEndsTheGameInAnalysisGivesTheResult) {
    Engine e;
    ASSERT_TRUE(e.started);
    e.send("new");
    e.send("nopost");
    e.send("analyze");
    for (const char* m : {"f2f3", "e7e5", "g2g4", "d8h4"}) e.send(m);
    ASSERT_TRUE(e.waitFor("0-1", kPatienceMs));
    // Back in force mode: no further analysis.
    e.send("post");
    e.sync();
    EXPECT_EQ(e.lateThinkingLines(), 0);
    EXPECT_EQ(e.quit(), 0);
}

TEST(XBoardProtocol, EndOfInputEndsTheProcess) {
    // At rest, and in the middle of an analysis.
    for (bool analysing : {false, true}) {
        Engine e;
        ASSERT_TRUE(e.started);
        e.send("new");
        if (analysing) e.send("analyze");
        e.sync();
        e.pipe.closeInput();
        EXPECT_EQ(e.pipe.waitExit(kPatienceMs), 0) << "analysing " << analysing;
    }
    // A last line without a line feed is still handled.
    Engine e;
    ASSERT_TRUE(e.started);
    e.pipe.sendRaw("protover 2");
    e.pipe.closeInput();
    EXPECT_TRUE(e.waitFor("feature ", kPatienceMs));
    EXPECT_EQ(e.pipe.waitExit(kPatienceMs), 0);
}

TEST(XBoardProtocol, AStopInsideTheCaptureSearchEndsTheSearchAtOnce) {
    // Captures everywhere: a stop that only ended the node that noticed it let the
    // one-second move take five seconds and "quit" wait half a minute for pondering.
    // The engine's own time shows it: a loaded machine stretches the second on the
    // wall, not the work done past it.
    Engine e;
    ASSERT_TRUE(e.started);
    e.forceSetUp("R21qrk1/pP1Bnp2/Q4n2/3Qqbbp/N6q/Qq3NBn/ppppppQp/R5RK b - - 5 1");
    e.send("st 1");
    e.send("nopost");
    e.sync();
    const double beforeGo = e.cpuSeconds();
    e.send("go");
    ASSERT_TRUE(e.waitFor("move ", kPatienceMs));
    EXPECT_LT(e.cpuSeconds() - beforeGo, 2.0) << "the search ran on past its second";
    // An engine that has died ponders no more: the wait ends with it.
    ASSERT_TRUE(dral_test::waitUntil([&] { return e.log().find("Pondering") != std::string::npos || e.ended(); },
                                     kPatienceMs) && !e.ended())
        << "no pondering";
    const double beforeQuit = e.cpuSeconds();
    EXPECT_EQ(e.quit(), 0) << "quit was not obeyed";
    EXPECT_LT(e.cpuSeconds() - beforeQuit, 2.0) << "the pondering ran on after quit";
}

TEST(XBoardProtocol, PonderingFollowsTheHardAndEasySwitches) {
    for (bool hard : {true, false}) {
        Engine e;
        ASSERT_TRUE(e.started);
        e.send("new");
        e.send(hard ? "hard" : "easy");
        ASSERT_TRUE(e.answersE2e4());
        e.sync();
        EXPECT_EQ(e.quit(), 0);
        EXPECT_EQ(e.log().find("Pondering") != std::string::npos, hard);
    }
}

TEST(XBoardProtocol, TheLogReceivesEveryLineReadWhenLoggingIsOn) {
    {
        Engine e;  // logging is on by default
        ASSERT_TRUE(e.started);
        e.send("protover 2");
        e.send("new");
        e.send("e2e5");
        e.sync();
        EXPECT_EQ(e.quit(), 0);
        std::string log = e.log();
        for (const char* l : {"[XB]-->protover 2\n", "[XB]-->new\n", "[XB]-->e2e5\n", "[XB]-->quit\n",
                              "Illegal move (Illegal move.): e2e5\n"})
            EXPECT_NE(log.find(l), std::string::npos) << l;
        // The feature line goes to standard output alone.
        EXPECT_EQ(log.find("feature"), std::string::npos);
    }
    {
        Engine e("[General]\nLogging=off\n");
        ASSERT_TRUE(e.started);
        e.send("new");
        e.sync();
        EXPECT_EQ(e.quit(), 0);
        EXPECT_EQ(e.log().find("[XB]-->"), std::string::npos);
    }
}

}  // namespace

namespace {

// The first 80 plies of the first game of tests/data/wcc_first40.pgn.
const char* kWccGame1 =
    "d2d4 d7d5 c2c4 c7c6 e2e3 c8f5 b1c3 e7e6 g1f3 b8d7 a2a3 f8d6 c4c5 d6c7 b2b4 e6e5 f1e2 g8f6 c1b2 e5e4 f3d2 h7h5 h2h3 d7f8 a3a4 f8g6 b4b5 g6h4 g2g3 h4g2 e1f1 g2e3 f2e3 c7g3 f1g2 g3c7 d1g1 h8h6 g2f1 h6g6 g1f2 d8d7 b5c6 b7c6 h1g1 f5h3 f1e1 f6g4 e2g4 h3g4 c3e2 d7e7 e2f4 g6h6 b2c3 g7g5 f4e2 h6f6 f2g2 f6f3 d2f1 a8b8 e1d2 f7f5 a4a5 f5f4 g1h1 e7f7 a1e1 f4e3 f1e3 f3f2 g2f2 f7f2 e3g4 c7f4 d2c2 h5g4 c3d2 e4e3";

// Plays the first plies of that game in force mode, gives the engine the clock
// and returns the longest thinking time (centiseconds) of its move.
int thinkingTimeAfterForcedPlies(int plies, const std::string& clockCs) {
    Engine e;
    EXPECT_TRUE(e.started);
    e.send("protover 2");
    e.send("new");
    e.send("level 40 0:30 0");
    e.send("post");
    e.send("force");
    std::istringstream in(kWccGame1);
    std::string move;
    for (int i = 0; i < plies && in >> move; ++i) e.send(move);
    e.send("time " + clockCs);
    e.send("otim " + clockCs);
    e.send("go");
    EXPECT_TRUE(e.waitFor("move ", kPatienceMs));
    int longest = -1;
    for (const std::string& l : e.lines()) {
        std::smatch m;
        static const std::regex kTime(R"(\s*\d+\s+-?\d+\s+(\d+)\s+\d+\s.*)");
        if (std::regex_match(l, m, kTime)) longest = std::max(longest, std::stoi(m[1]));
    }
    e.quit();
    return longest;
}

}  // namespace

TEST(XBoardProtocol, MovesLeftInTheControlCountTheGamesMovesOfTheEnginesSide) {
    // White made 39 moves in force mode: this move ends the control, so the whole
    // clock above the reserve (8 s - 6.2 s) is the budget, not a fortieth of it
    // (45 ms). The search may stop deepening well before its budget is spent.
    EXPECT_GE(thinkingTimeAfterForcedPlies(78, "800"), 40);
    // After 40 White moves the interface has begun the next control: a fortieth
    // of 30 s (less the reserve) is the budget, not the whole clock.
    const int next = thinkingTimeAfterForcedPlies(80, "3000");
    EXPECT_GE(next, 0);
    EXPECT_LT(next, 500);
}

/*
 * Replays real games and puzzle positions from test data files through the SAN reader and writer
 * on the shared Board. readGames turns a PGN file into one list of move texts per game. Each game
 * is replayed from the start position, and each puzzle is set up from the first four EPD fields.
 * Every move read with sanToMove must be written back by toSAN as the same text.
 */
#include "support/capture.h"
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"

namespace {

using Quiet = dral_test::CaptureOut;

// The move texts of each game: tags, comments, move numbers and results dropped.
std::vector<std::vector<std::string>> readGames(const std::string& path) {
    // The file is opened in binary mode, so a CR left at the end of a line is stripped below by
    // hand.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::vector<std::string>> games;
    std::string line;
    bool inMoves = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // A tag line starts a new game only after moves, or when no game exists yet, so a
            // game's block of tag lines yields one entry.
            if (inMoves || games.empty()) games.emplace_back();
            inMoves = false;
            continue;
        }
        inMoves = true;
        std::istringstream words(line);
        for (std::string w; words >> w;) {
            std::size_t dot = w.find_last_of('.');
            // A move number goes with the text after the last dot: "12.e4" leaves "e4", while
            // "12..." leaves an empty word that is skipped.
            if (dot != std::string::npos) w = w.substr(dot + 1);
            if (w.empty() || w == "1-0" || w == "0-1" || w == "1/2-1/2" || w == "*") continue;
            games.back().push_back(w);
        }
    }
    return games;
}

// Real games: every move is read back from its SAN and written as the same SAN.
TEST(MoveTextGames, ReadAndWriteEveryMove) {
    auto games = readGames(std::string(DRAL_TEST_DATA) + "/wcc_first40.pgn");
    ASSERT_EQ(games.size(), 40u);
    Board* b = Board::getHandle();
    int moves = 0;
    for (std::size_t g = 0; g < games.size(); ++g) {
        {
            Quiet q;
            b->initialize();
        }
        for (const std::string& san : games[g]) {
            // The ply-0 list is generated for each position before its SAN is read and checked.
            b->gen(0, true);
            int code = -1;
            Move m = sanToMove(san, code, b);
            ASSERT_EQ(code, SAN_FOUND) << "game " << g + 1 << " move " << san;
            EXPECT_EQ(toSAN(m, b), san) << "game " << g + 1;
            b->makemove(m);
            ASSERT_TRUE(b->positionLegal()) << "game " << g + 1 << " move " << san;
            ++moves;
        }
    }
    EXPECT_GT(moves, 2000);
    Quiet q;
    // The board is left at the start position for the tests that follow.
    b->initialize();
}

}  // namespace

namespace {

// Puzzle positions from many games: the key moves, as another program wrote
// them, are read on four-field FEN set-ups and written back letter for letter.
TEST(MoveTextGames, PuzzleKeyMoves) {
    std::ifstream in(std::string(DRAL_TEST_DATA) + "/mates.epd", std::ios::binary);
    ASSERT_TRUE(in);
    Board* b = Board::getHandle();
    int positions = 0;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string fen, w;
        // EPD lines carry no counters, so only the first four words form the FEN.
        for (int i = 0; i < 4 && words >> w; ++i) fen += (i ? " " : "") + w;
        std::size_t bm = line.find(" bm ");
        ASSERT_NE(bm, std::string::npos) << line;
        // The key moves run from after " bm " to the next ";". There may be several, and each is
        // read and written in turn.
        std::istringstream keys(line.substr(bm + 4, line.find(';', bm) - bm - 4));
        {
            Quiet q;
            ASSERT_TRUE(b->setupFEN(fen)) << fen;
        }
        b->gen(0, true);
        for (std::string san; keys >> san;) {
            int code = -1;
            Move m = sanToMove(san, code, b);
            ASSERT_EQ(code, SAN_FOUND) << fen << " " << san;
            EXPECT_EQ(toSAN(m, b), san) << fen;
        }
        ++positions;
    }
    EXPECT_EQ(positions, 912);
}

}  // namespace

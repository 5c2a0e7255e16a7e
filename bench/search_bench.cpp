// Fixed-depth search over a spread of positions with cleared tables. The total
// node count is the search's signature: it changes only when the tree changes.
// Usage: search_bench [depth]   (default 9)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "board/board.h"
#include "search/kedb.h"
#include "search/search.h"
#include "shell/console.h"
#include "shell/options.h"

namespace {

const char* const kPositions[] = {
    // openings and middle games
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "rnbqkb1r/1p2pppp/p2p1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq - 0 6",
    "r1bq1rk1/2p1bppp/p1np1n2/1p2p3/4P3/1BP2N1P/PP1P1PP1/RNBQR1K1 b - - 0 9",
    "rnbqkb1r/ppp2ppp/4pn2/3p2B1/2PP4/2N5/PP2PPPP/R2QKBNR b KQkq - 3 4",
    "rnbq1rk1/ppp1ppbp/3p1np1/8/2PPP3/2N2N2/PP2BPPP/R1BQK2R b KQ - 3 6",
    "rnbqkbnr/ppp2ppp/4p3/3pP3/3P4/8/PPP2PPP/RNBQKBNR b KQkq - 0 3",
    "rn1qkbnr/pp2pppp/2p5/3pPb2/3P4/8/PPP2PPP/RNBQKBNR w KQkq - 1 4",
    "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 1 5",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    // tactics and mates
    "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 0 1",
    "4kb1r/p2n1ppp/4q3/4p1B1/4P3/1Q6/PPP2PPP/2KR4 w k - 0 1",
    "r1b2k1r/ppp1bppp/8/1B1Q4/5q2/2P5/PPP2PPP/R3R1K1 w - - 0 1",
    "r3k2r/ppp2Npp/1b5n/4p2b/2B1P2q/BQP2P2/P5PP/RN5K w kq - 0 1",
    "r5rk/2p1Nppp/3p3P/pp2p1P1/4P3/2qnPQK1/8/R6R w - - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    // end games
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1",
    "1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1",
    "4k3/8/8/3KP3/8/8/r7/7R b - - 0 1",
    "8/8/3k4/8/8/8/8/R3K3 w - - 0 1",
    "8/pp3k2/2p5/3p4/3P4/2P5/PP3K2/8 w - - 0 1",
    "8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1",
    "8/5pk1/6p1/2n5/8/3B2P1/5PK1/8 w - - 0 1",
    "6k1/5pp1/7p/8/8/1q5P/5PP1/3Q2K1 w - - 0 1",
    "8/8/8/4k3/8/8/8/2BNK3 w - - 0 1",
};

class NullBuf : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The engine reads "kedb.kpk" from its directory; so does the bench, or from
// beside its own executable.
std::string findKedb() {
    if (std::ifstream("kedb.kpk")) return "kedb.kpk";
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string path(exe, static_cast<std::size_t>(n));
        path = path.substr(0, path.rfind('/') + 1) + "kedb.kpk";
        if (std::ifstream(path)) return path;
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    const int depth = argc > 1 ? std::atoi(argv[1]) : 9;

    std::streambuf* saved = std::cout.rdbuf();
    std::ostringstream sink;
    std::cout.rdbuf(sink.rdbuf());
    GlobalGameOptions* options = GlobalGameOptions::getHandle();
    Board* b = Board::create(DEFAULT_HASH_SIZE, DEFAULT_PAWN_HASH_SIZE);
    const std::string kedb = findKedb();
    const bool haveKedb = !kedb.empty() && KEDB::getHandle()->read_db_file(kedb.c_str(), KEDB::getHandle()->table);
    Search s(b);
    std::cout.rdbuf(saved);
    if (!haveKedb) std::fprintf(stderr, "warning: kedb.kpk not found, KPK endings are searched without it\n");

    // Console mode: the stop test looks for a key press only, so a closed or
    // piped standard input does not end the searches. Their lines go nowhere.
    options->xboardMode = 0;
    tout.setLogging(false);
    NullBuf null;

    uint64_t total = 0;
    double seconds = 0;
    const int count = static_cast<int>(sizeof kPositions / sizeof kPositions[0]);
    for (int i = 0; i < count; ++i) {
        std::cout.rdbuf(sink.rdbuf());
        std::string fen = kPositions[i];
        b->setupFEN(fen);  // clears both hash tables and the history heuristic
        std::cout.rdbuf(saved);
        s.pv[0][0].move = 0;  // the previous best move would order the first iteration
        int reached = 0, solve = 0;
        std::cout.rdbuf(&null);
        const auto t0 = std::chrono::steady_clock::now();
        // A budgeted search of ten hours: only the depth ends it, and the end of
        // standard input does not, so the count is the same whatever the input is.
        s.mode = Search::BUDGETED;
        const int score = s.think(36000000, &reached, false, depth, nullptr, &solve, false);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::cout.rdbuf(saved);
        const uint64_t n = s.nodes + s.qnodes;
        total += n;
        std::printf("%2d  %-6s %7d %12llu\n", i + 1, s.getBestMove().toString().c_str(), score,
                    static_cast<unsigned long long>(n));
    }
    std::printf("depth %d, %d positions\n", depth, count);
    std::printf("signature (total nodes): %llu\n", static_cast<unsigned long long>(total));
    std::printf("time %.3f s, %.0f nodes/s\n", seconds, seconds > 0 ? total / seconds : 0.0);
    return 0;
}

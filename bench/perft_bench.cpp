// Perft leaf nodes per second, single-threaded: start position depth 6, Kiwipete depth 5.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "board/board.h"
#include "search/search.h"

namespace {

struct Case {
    const char* name;
    const char* fen;
    int depth;
};

}  // namespace

int main(int argc, char** argv) {
    Case cases[] = {
        {"startpos", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6},
        {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5},
    };
    // Set-up chatter goes away; only the figures are printed.
    std::streambuf* saved = std::cout.rdbuf();
    std::ostringstream sink;
    std::cout.rdbuf(sink.rdbuf());
    Board* b = Board::create(1 << 20, 1 << 16);
    Search s(b);
    std::cout.rdbuf(saved);

    int only = argc > 1 ? std::atoi(argv[1]) : -1;  // 0 or 1 runs one case (for paired timing)
    if (argc > 2) cases[only < 0 ? 0 : only].depth = std::atoi(argv[2]);  // a shallower run for profiling
    for (int i = 0; i < 2; ++i) {
        if (only >= 0 && only != i) continue;
        std::cout.rdbuf(sink.rdbuf());
        std::string fen = cases[i].fen;
        b->setupFEN(fen);
        std::cout.rdbuf(saved);
        s.nodes = 0;
        auto t0 = std::chrono::steady_clock::now();
        s.perft(cases[i].depth, 0);
        double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%-9s depth %d: %llu nodes in %.3f s = %.1f Mnodes/s\n", cases[i].name, cases[i].depth,
                    static_cast<unsigned long long>(s.nodes), sec, sec > 0 ? s.nodes / sec / 1e6 : 0.0);
    }
    return 0;
}

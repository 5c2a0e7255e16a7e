// Search object. (Skeleton: perft members only; the full search fills this in.)
#pragma once
#include <cstdint>

class Board;

class Search {
public:
    explicit Search(Board* b) : board(b), nodes(0), startTime(0) {}

    // Counts the leaf positions of the legal move tree into nodes.
    int perft(int depth, int ply);
    // Times perft and prints count and rate.
    void run_perft(int depth);

    Board* board;
    uint64_t nodes;
    int startTime;
};

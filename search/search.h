// The engine's thinker: iterative deepening over a principal-variation search
// with null move, fractional extensions, futility pruning and quiescence.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "board/board.h"
#include "board/move.h"

// Depths are in sixteenths of a ply, so that an extension can be a fraction of
// a ply; the transposition table keeps its drafts in the same unit.
constexpr int ONE_PLY = 16;

// The move to play after a search: the search's best move when it is a legal
// root move, else the first legal one (a search stopped before its first root
// move leaves an older move behind). The empty move when there is none. Generates
// the ply-0 move list.
Move legalRootMove(Board* b, const Move& best);

class Search {
public:
    // One entry of the triangular principal-variation table.
    struct PVEntry {
        int move;  // packed Move word
        int flag;  // 1 search, 2 quiescence, 16 from the table, 32 end of row
    };

    enum { MAX_ROOT_MOVES = MOVESTACK_SIZE };
    enum { PV_SEARCH = 1, PV_QUIESCE = 2, PV_TABLE = 16, PV_END = 32 };
    // What ends a search besides its depth and waiting input. BUDGETED: its
    // budget, however long. UNTIL_INPUT ("analyze", "ponder"): input alone, so at
    // the console the end of the input ends it too, since no key can follow.
    enum Mode { BUDGETED, UNTIL_INPUT };
    // The deepest iteration think runs, whatever depth it is asked for.
    enum { MAX_SEARCH_DEPTH = 50 };

    explicit Search(Board* b);
    ~Search();
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    // Searches the board within timeMs or maxDepth plies; returns the score of
    // the last completed iteration. The best move is pv[0][0].move afterwards.
    int think(int timeMs, int* depthOut, bool ponder, int maxDepth,
              const std::vector<Move>* epdMoves, int* solveTime, bool bestMoveTest);

    bool gotPonderMove() const { return hasPonderMove; }
    Move getPonderMove() const { return ponderMove; }
    // The best move as the search left it: the empty move when the root had none.
    // A search stopped before its first root move names the move legalRootMove
    // plays, unless it pondered.
    Move getBestMove() const { return Move(pv[0][0].move); }

    void setOptExtensions(bool on) { optExtensions = on; }
    bool getOptExtensions() const { return optExtensions; }
    void setOptNullmoves(bool on) { optNullMoves = on; }
    bool getOptNullMoves() const { return optNullMoves; }
    void setOptEFPruning(bool on) { optEFPruning = on; }
    bool getOptEFPruning() const { return optEFPruning; }

    // Counts the leaf positions of the legal move tree into nodes.
    int perft(int depth, int ply);
    // Times perft and prints count and rate.
    void run_perft(int depth);

    // The search's parts; public so the tests can drive them one at a time.
    int iter_deep(int maxDepth, const std::vector<Move>* epdMoves, int* solveTime,
                  bool bestMoveTest);
    int rootSearch(int alpha, int beta, int depth, const std::vector<Move>* epdMoves,
                   int* solveTime, bool bestMoveTest, int start);
    int negascout(int alpha, int beta, int depth, int ply, bool afterNull, bool inCheck);
    int quiescence(int ply, int alpha, int beta);
    bool try_null(int beta, int depth, int& R);
    void saveBestLine(int ply, const Move& move, int flag);
    void setEvalMark(int ply);
    bool time_up();
    void printSearchInfo(int depth, int score, bool completed, bool failLow, bool failHigh);
    void dumpSearchStats();

    // Milliseconds since startTime; the 32-bit clock may wrap.
    uint32_t elapsedMs() const;

    Board* board;
    uint64_t nodes;
    uint64_t qnodes;
    uint64_t failHighs;
    uint64_t failHighsFirst;
    uint64_t hashHits;
    uint64_t mateThreatExt;
    uint64_t checkExt;
    uint64_t exchangeExt;
    uint64_t singleMoveExt;
    uint64_t futilityPrunes;
    int64_t rootNodes[MAX_ROOT_MOVES];
    int startTime;
    bool stopped;
    double timeLimit;
    int pollCount;
    uint32_t pollMask;
    uint32_t hashAge;
    int iterDepth;
    int rootAlpha, rootBeta;
    Move ponderMove;
    bool hasPonderMove;
    bool pondering;
    // Set by the caller before think; think puts BUDGETED back when it ends, by
    // a return or an exception, so a caller that sets nothing runs a budgeted search.
    Mode mode;
    PVEntry (*pv)[MAX_PLY];  // [MAX_PLY][MAX_PLY], owned
    int pvLength[MAX_PLY];
    int lastScore;
    bool optExtensions, optNullMoves, optEFPruning;
    bool silent;

    // Deepest ply a node may use in this search (history and move lists end).
    int plyLimit;
    // A node met plyLimit: the next iteration would overrun, so stop deepening.
    bool plyLimitHit;
    // This search has put a root move into pv[0][0]; until then it holds an older one.
    bool rootMoveChosen;

private:
    // How a probe of the table or the recognizers left the node: nothing found;
    // found, and the node goes on (its window perhaps narrowed); or its score.
    enum class Probe { MISS, HIT, CUT };

    // The steps of negascout in the order a node takes them, inline in search.cpp
    // (the only place that calls them) so that a node costs no more calls. They
    // take the node's board rather than reading the member again after each call.
    inline Probe probeTable(Board* b, int& alpha, int& beta, int depth, int ply, Move& hashMove, int& score);
    inline Probe probeRecognizers(const Board* b, int& alpha, int& beta, int& score);
    inline bool nullMoveCuts(Board* b, int beta, int depth, int ply, int& nodeExt, int& score);
    inline bool setFutility(const Board* b, int alpha, int depth, int& nodeExt, int& gap, int& best);
    inline int checkExtension(bool givesCheck);
    inline int moveExtension(const Board* b, const Move& move, bool givesCheck);
    inline int scaleExtension(int e, int nodeExt, int ply) const;
    inline int searchChild(int alpha, int beta, int depth, int ply, bool afterNull, bool inCheck);
    inline int searchMove(bool firstMove, int alpha, int beta, int depth, int ply, bool givesCheck);
    inline void storeNode(Board* b, int type, int best, const Move& bestMove, int depth, int ply);
    inline void storeEntry(Board* b, TTe& entry, int depth, int type);

    // The parts of a thinking line.
    void printLineHeads(bool proto, std::ostream* human, int depth, int score, double seconds, char marker) const;
    void printLineMoves(bool proto, std::ostream* human, int score, bool failLow);
    bool extendLineFromTable(int i);
    bool lineMovePlayable(const Move& pm);

    // The steps of think and the root search's move choice, inline in search.cpp.
    inline void resetSearchState(int timeMs);
    inline bool makePonderMove();
    inline void prepareSearch(bool ponder, int timeMs);
    inline void reportResult(int score);
    inline void selectRootMove(MoveStack& list, int map[], int j, int n) const;

    void applySolveTime(const std::vector<Move>* epdMoves, int* solveTime, bool bestMoveTest, int start);
    void findPonderMove();
};

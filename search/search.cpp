#include "search/search.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <string>

#include "board/board.h"
#include "search/eval.h"
#include "search/hash.h"
#include "search/incmovgen.h"
#include "search/recognizer.h"
#include "shell/basic_stuff.h"
#include "shell/console.h"
#include "shell/input.h"
#include "shell/options.h"

namespace {

// A null-move search at or below this: passing gets the side to move mated.
constexpr int MATE_THREAT = -99500;
// The half width of the window around the last iteration's score.
constexpr int ASPIRATION = 45;
// The root-move count that puts the best move so far first.
constexpr int ROOT_BEST = 100000000;
// Plies kept free at the top of the history for the moves of one node.
constexpr int HISTORY_MARGIN = 8;

// Extensions, in sixteenths of a ply. A move's own extensions are summed with
// the node's (mate threat, single reply, razoring) and capped.
constexpr int CHECK_EXT = ONE_PLY;
constexpr int ROOT_PROMOTION_EXT = 6;
constexpr int EXCHANGE_EXT = 4;
constexpr int SEVENTH_RANK_EXT = 6;
constexpr int PASSED_PAWN_EXT = 3;
// For a passed pawn whose opponent has no bishop, rook or queen left.
constexpr int PASSED_PAWN_EXT_VS_BARE = 4;
constexpr int MATE_THREAT_EXT = 12;
constexpr int SINGLE_REPLY_EXT = 12;
constexpr int RAZOR_EXT = -ONE_PLY;
constexpr int EXT_CAP = ONE_PLY;
// Deeper nodes get no extension and no razoring.
constexpr int EXT_PLY_LIMIT = 80;

// Pruning.
constexpr int NULL_MOVE_MARGIN = 200;
constexpr int NULL_REDUCTION = 2 * ONE_PLY;
constexpr int NULL_REDUCTION_DEEP = 3 * ONE_PLY;
constexpr int NULL_DEEP_DEPTH = 6 * ONE_PLY;
constexpr int RAZOR_MARGIN = 900;
// A frontier node has less than FRONTIER_DEPTH left, so that its children may be
// quiescence nodes; a pre-frontier node less than PRE_FRONTIER_DEPTH.
constexpr int FRONTIER_DEPTH = 2 * ONE_PLY;
constexpr int PRE_FRONTIER_DEPTH = 3 * ONE_PLY;
constexpr int FUTILITY_MARGIN = 300;       // frontier nodes
constexpr int EXT_FUTILITY_MARGIN = 500;   // pre-frontier nodes
constexpr int FUTILITY_DEPTH = 4 * ONE_PLY;
// Quiescence skips captures that leave alpha more than this out of reach.
constexpr int DELTA_MARGIN = 125;
// Quiescence's ordering keys: a capture's is the victim's code above the
// capturer's, reversed (codes are below PIECE_CODES), shifted up by
// CAPTURE_KEY_SHIFT; a queen promotion's is above every capture's.
constexpr int PIECE_CODES = 8;
constexpr int CAPTURE_KEY_SHIFT = 16;
constexpr int QUEEN_PROMOTION_KEY = 1 << 24;
static_assert(((KING * PIECE_CODES + PIECE_CODES - 1) << CAPTURE_KEY_SHIFT) < QUEEN_PROMOTION_KEY,
              "a queen promotion comes before every capture");

// Table slots are 16 bytes, four to a cache line: the first four slots of a probe
// lie on the lines of its first slot and of the one PREFETCH_STEP further.
constexpr uint32_t PREFETCH_STEP = 3;
static_assert(sizeof(TTe) * (PREFETCH_STEP + 1) == 64, "four table slots to a cache line");

// The stop test's interval: nodes between tests are pollMask + 1, adapted so
// that the tests come POLL_MIN_MS to POLL_MAX_MS apart.
constexpr uint32_t POLL_MASK_START = 0x7fff;
constexpr uint32_t POLL_MASK_SHORT = 0x3fff;
constexpr int SHORT_BUDGET_MS = 6000;
constexpr uint32_t POLL_MASK_MIN = 0x1fff;
constexpr uint32_t POLL_MASK_MAX = 0x3ffff;
constexpr uint32_t POLL_SETTLE_MS = 1500;
constexpr uint32_t POLL_MIN_MS = 150;
constexpr uint32_t POLL_MAX_MS = 300;

// Drafts of the probes that want only the table's move.
constexpr int PONDER_PROBE_DRAFT = 500;
constexpr int LINE_PROBE_DRAFT = 100;

// The human thinking line: a head of LINE_HEAD_WIDTH characters, then the moves,
// wrapped before WRAP_COLUMN; a jump of the score marks the first move.
constexpr int LINE_HEAD_WIDTH = 28;
constexpr int WRAP_COLUMN = 79;
constexpr int GOOD_JUMP = 50;
constexpr int GREAT_JUMP = 150;

inline bool protocolMode() { return GlobalGameOptions::getHandle()->xboardMode != 0; }

// Where the human-readable output of a search goes: the console (and the log
// when logging is on) in console mode, the log alone in protocol mode when
// logging is on, else nowhere.
inline std::ostream* humanStream() {
    if (!protocolMode()) return &tout;
    if (tout.getLogging()) return &tout.logfile();
    return nullptr;
}

// Starts loading the table slots of the position on the board; the probe of the
// node comes a little later, after the legality and extension work.
inline void prefetchTT(const Board* b) {
    const Hash* h = b->tt;
    const uint32_t i = b->z1 & static_cast<uint32_t>(h->mask);
    __builtin_prefetch(&h->table[i]);
    __builtin_prefetch(&h->table[(i + PREFETCH_STEP) & static_cast<uint32_t>(h->mask)]);
}

// Quiescence's ordering key: queen promotions first, then the captures by victim,
// the cheaper capturer first; the other promotions last.
inline int captureOrderKey(const Move& m) {
    if (m.isPromotion()) return m.getPromPiece() == QUEEN ? QUEEN_PROMOTION_KEY : 0;
    return (m.getCapturedPiece() * PIECE_CODES + (PIECE_CODES - 1 - m.getPiece())) << CAPTURE_KEY_SHIFT;
}

inline void scoreCaptures(MoveStack& list, int n) {
    for (int i = 0; i < n; ++i) list.score[i] = captureOrderKey(list.moves[i]);
}

inline void endRow(Search* s, int ply) {
    s->pv[ply][ply].move = 0;
    s->pv[ply][ply].flag = Search::PV_END;
    s->pvLength[ply] = 0;
}

// One move of the human thinking line, n the game's ply count before it: the move
// number before White's moves and before a first move of Black's; the first move
// marked "!" or "!!" after a jump of the score.
std::string lineToken(const std::string& san, bool whiteToMove, int n, bool first, int jump) {
    std::string token;
    if (whiteToMove)
        token = std::to_string(n / 2 + 1) + "." + san;
    else if (first)
        token = std::to_string(n / 2 + 1) + "..." + san;
    else
        token = san;
    if (first) {
        if (jump > GREAT_JUMP)
            token += "!!";
        else if (jump > GOOD_JUMP)
            token += "!";
    }
    return token + " ";
}

}  // namespace

Search::Search(Board* b)
    : board(b),
      nodes(0),
      qnodes(0),
      failHighs(0),
      failHighsFirst(0),
      hashHits(0),
      mateThreatExt(0),
      checkExt(0),
      exchangeExt(0),
      singleMoveExt(0),
      futilityPrunes(0),
      startTime(0),
      stopped(false),
      timeLimit(0),
      pollCount(0),
      pollMask(POLL_MASK_START),
      hashAge(0),
      iterDepth(0),
      rootAlpha(-INF),
      rootBeta(INF),
      ponderMove(0),
      hasPonderMove(false),
      pondering(false),
      mode(BUDGETED),
      pv(new PVEntry[MAX_PLY][MAX_PLY]),
      lastScore(INF),
      optExtensions(true),
      optNullMoves(true),
      optEFPruning(true),
      silent(false),
      plyLimit(MAX_PLY - 2),
      plyLimitHit(false),
      rootMoveChosen(false) {
    std::memset(pv, 0, sizeof(PVEntry) * MAX_PLY * MAX_PLY);
    std::memset(pvLength, 0, sizeof pvLength);
    std::memset(rootNodes, 0, sizeof rootNodes);
}

// Starts loading the pawn-hash slot of the position on the board when move, just
// made, changed the pawn key (else the slot is its parent's): the quiescence node's
// evaluation probes it first.
inline void prefetchPawnSlot(const Board* b, const Move& move) {
    if (!move.isPawnMove() && move.getCapturedPiece() != PAWN) return;
    const PHash* p = b->ptt;
    __builtin_prefetch(&p->table[b->zp1 & static_cast<uint32_t>(p->mask)]);
}

Search::~Search() { delete[] pv; }

// The search of a child node at the depth left: quiescence below one ply.
inline int Search::searchChild(int alpha, int beta, int depth, int ply, bool afterNull, bool inCheck) {
    if (depth < ONE_PLY) return quiescence(ply, alpha, beta);
    return negascout(alpha, beta, depth, ply, afterNull, inCheck);
}

inline int Search::checkExtension(bool givesCheck) {
    int e = 0;
    if (givesCheck) {
        e = CHECK_EXT;
        ++checkExt;
    }
    return e;
}

uint32_t Search::elapsedMs() const {
    return msSince(startTime);
}

// Before the ponder move: nothing of the last search's statistics and move ordering
// is kept but the table, the PV's moves and, for a long budget, the poll interval;
// the age is the root position's.
inline void Search::resetSearchState(int timeMs) {
    nodes = qnodes = failHighs = failHighsFirst = hashHits = 0;
    Eval::getHandle()->lazyExits = 0;
    mateThreatExt = checkExt = exchangeExt = singleMoveExt = futilityPrunes = 0;
    pollCount = 0;
    if (timeMs < SHORT_BUDGET_MS) pollMask = POLL_MASK_SHORT;
    board->histHeuristic.reset();
    hashAge = static_cast<uint32_t>(board->irreversibleCount);
    for (int i = 0; i < MAX_PLY; ++i) {
        board->moveStacks[i].killer1 = Move(0);
        board->moveStacks[i].killer2 = Move(0);
    }
}

// Plays the move expected from the opponent, when there is one and it is legal;
// returns whether it was made.
inline bool Search::makePonderMove() {
    const bool toLog = !protocolMode() || tout.getLogging();
    if (!hasPonderMove) {
        if (toLog) tout.logfile() << "Pondering (no move!)" << std::endl;
        return false;
    }
    if (toLog) tout.logfile() << "Pondering on " << ponderMove << std::endl;
    return board->makeSaveMove(ponderMove);
}

// After the ponder move: sets the switches, takes the start time and clears the PV
// rows for the position the search runs on; iter_deep then runs the search.
inline void Search::prepareSearch(bool ponder, int timeMs) {
    pondering = ponder;
    silent = !GlobalGameOptions::getHandle()->post;
    stopped = false;

    startTime = time_in_ms();
    timeLimit = timeMs / 1000.0;

    for (int i = 0; i < MAX_PLY; ++i) {
        pvLength[i] = 0;
        for (int j = 0; j < MAX_PLY; ++j) pv[i][j].flag = PV_END;
    }

    // A node must find a free move list and room in the history for its moves.
    plyLimit = std::min(MAX_PLY - 2, HISTORY_SIZE - HISTORY_MARGIN - board->plyCount);
    plyLimitHit = false;
    rootMoveChosen = false;
}

// The statistics block and the score line after a search that did not ponder.
inline void Search::reportResult(int score) {
    dumpSearchStats();
    if (std::ostream* os = humanStream()) {
        *os << "SCORE               = " << score << ", MOVE = " << Move(pv[0][0].move) << " (PONDER-MOVE = ";
        if (hasPonderMove)
            *os << ponderMove;
        else
            *os << "---";
        *os << ")" << std::endl;
    }
}

int Search::think(int timeMs, int* depthOut, bool ponder, int maxDepth, const std::vector<Move>* epdMoves,
                  int* solveTime, bool bestMoveTest) {
    resetSearchState(timeMs);
    if (maxDepth > MAX_SEARCH_DEPTH) maxDepth = MAX_SEARCH_DEPTH;

    // Memory can run out while a thinking line is printed, with moves of the line
    // made: leaving by the exception takes them back, so the caller keeps its
    // position, and puts the mode back as a return does.
    struct RootPosition {
        Search* s;
        int ply;
        ~RootPosition() {
            while (s->board->plyCount > ply) s->board->takebackmove();
            s->mode = BUDGETED;
        }
    } root{this, board->plyCount};
    const bool ponderMade = ponder && makePonderMove();
    prepareSearch(ponder, timeMs);

    int dummySolve = -1;
    int score;
    {
        // At the console a single key must reach the poll, not only a whole line.
        input::KeyMode keys(!protocolMode());
        score = iter_deep(maxDepth, epdMoves, solveTime ? solveTime : &dummySolve, bestMoveTest);
    }

    if (pondering && ponderMade) board->takebackmove();
    if (depthOut) *depthOut = iterDepth;

    if (!pondering) {
        // The score line names the move that is played.
        if (!rootMoveChosen) pv[0][0].move = static_cast<int>(legalRootMove(board, getBestMove()).word);
        reportResult(score);
    }
    return score;
}

Move legalRootMove(Board* b, const Move& best) {
    b->gen(0, true);
    MoveStack& list = b->moveStacks[0];
    Move firstLegal(0);
    for (int i = 0; i < list.count; ++i) {
        const Move m = list.moves[i];
        if (!b->leavesKingSafe(m)) continue;
        if (m.word == best.word) return m;
        if (firstLegal.isEmpty()) firstLegal = m;
    }
    return firstLegal;
}

void Search::applySolveTime(const std::vector<Move>* epdMoves, int* solveTime, bool bestMoveTest, int start) {
    if (!epdMoves) return;
    const bool listed = moveInList(Move(pv[0][0].move), *epdMoves);
    if (listed == bestMoveTest) {
        if (*solveTime == -1)
            *solveTime = static_cast<int>(msSince(start));
    } else {
        *solveTime = -1;
    }
}

int Search::iter_deep(int maxDepth, const std::vector<Move>* epdMoves, int* solveTime, bool bestMoveTest) {
    rootBeta = INF;
    rootAlpha = -INF;
    lastScore = INF;
    const int start = time_in_ms();
    *solveTime = -1;
    for (int i = 0; i < MAX_ROOT_MOVES; ++i) rootNodes[i] = 0;

    iterDepth = 1;
    int result = 0;
    while (iterDepth <= maxDepth) {
        int score = rootSearch(rootAlpha, rootBeta, iterDepth, epdMoves, solveTime, bestMoveTest, start);
        applySolveTime(epdMoves, solveTime, bestMoveTest, start);
        if (stopped) break;
        bool research = false;
        if (score <= rootAlpha) {
            printSearchInfo(iterDepth, score, false, true, false);
            rootAlpha = -INF;
            rootBeta = score + 1;
            research = true;
        } else if (score >= rootBeta) {
            printSearchInfo(iterDepth, score, false, false, true);
            rootBeta = INF;
            rootAlpha = score - 1;
            research = true;
        }
        if (research) {
            score = rootSearch(rootAlpha, rootBeta, iterDepth, epdMoves, solveTime, bestMoveTest, start);
            if (score <= rootAlpha || score >= rootBeta) {
                rootAlpha = -INF;
                rootBeta = INF;
                score = rootSearch(rootAlpha, rootBeta, iterDepth, epdMoves, solveTime, bestMoveTest, start);
            }
        }
        applySolveTime(epdMoves, solveTime, bestMoveTest, start);
        if (stopped) break;
        result = score;
        if (score > MATE_BOUND && INF - score < iterDepth) {
            printSearchInfo(iterDepth, score, true, false, false);
            break;
        }
        rootAlpha = score - ASPIRATION;
        rootBeta = score + ASPIRATION;
        printSearchInfo(iterDepth, score, true, false, false);
        ++iterDepth;
        // The next iteration would run past the move lists or the history.
        if (plyLimitHit) break;
    }
    if (!pondering) findPonderMove();
    applySolveTime(epdMoves, solveTime, bestMoveTest, start);
    return result;
}

void Search::findPonderMove() {
    ponderMove = Move(pv[0][1].move);
    hasPonderMove = true;
    const Move best(pv[0][0].move);
    if (!board->makeSaveMove(best)) {
        ponderMove = Move(0);
        hasPonderMove = false;
        return;
    }
    if (board->makeSaveMove(ponderMove)) {
        board->takebackmove();
        board->takebackmove();
        return;
    }
    ponderMove = Move(0);
    hasPonderMove = false;
    TTe probe(static_cast<int>(board->z2), PONDER_PROBE_DRAFT, board->side, board->castle, board->ep);
    if (board->tt->lookup(probe, static_cast<int>(board->z1)) && board->makeSaveMove(Move(probe.move))) {
        board->takebackmove();
        ponderMove = Move(probe.move);
        hasPonderMove = true;
    }
    board->takebackmove();
}

void Search::setEvalMark(int ply) { endRow(this, ply); }

void Search::saveBestLine(int ply, const Move& move, int flag) {
    pv[ply][ply].move = static_cast<int>(move.word);
    pv[ply][ply].flag = flag;
    const int len = pvLength[ply + 1];
    for (int j = ply + 1; j <= ply + len; ++j) pv[ply][j] = pv[ply + 1][j];
    pvLength[ply] = len + 1;
}

// Brings the root move that took the most nodes in the last iteration (the best
// move so far above all) among positions j .. n-1 to j, the earliest of equal
// counts; map follows the moves.
inline void Search::selectRootMove(MoveStack& list, int map[], int j, int n) const {
    int sel = j;
    int64_t most = rootNodes[map[j]];
    for (int k = j + 1; k < n; ++k)
        if (rootNodes[map[k]] > most) {
            most = rootNodes[map[k]];
            sel = k;
        }
    if (sel != j) {
        std::swap(list.moves[j], list.moves[sel]);
        std::swap(list.score[j], list.score[sel]);
        std::swap(map[j], map[sel]);
    }
}

int Search::rootSearch(int alpha, int beta, int depth, const std::vector<Move>* epdMoves, int* solveTime,
                       bool bestMoveTest, int start) {
    Board* const b = board;
    MoveStack& list = b->moveStacks[0];
    const bool inCheck = b->kingAttacked(b->side);
    int rootExt = 0;
    if (inCheck) {
        b->genKingEvasions(0);
        if (list.count == 1) {
            ++singleMoveExt;
            rootExt = SINGLE_REPLY_EXT;
        }
    } else {
        b->gen(0, true);
    }
    const int n = std::min(list.count, static_cast<int>(MAX_ROOT_MOVES));
    const Move best0(pv[0][0].move);
    for (int i = 0; i < n; ++i)
        if (list.moves[i] == best0) rootNodes[i] = ROOT_BEST;

    int map[MAX_ROOT_MOVES];
    for (int i = 0; i < n; ++i) map[i] = i;
    int bound = beta;
    bool first = true;
    int legal = 0;

    for (int j = 0; j < n; ++j) {
        selectRootMove(list, map, j, n);
        const Move m = list.moves[j];
        const uint64_t before = nodes;
        b->makemove(m);
        if (!b->positionLegal()) {
            b->takebackmove();
            continue;
        }
        ++nodes;
        const bool givesCheck = b->kingAttacked(b->side);
        int e = checkExtension(givesCheck);
        if (m.isPromotion()) e += ROOT_PROMOTION_EXT;
        e += rootExt;
        if (!optExtensions) e = 0;
        const int childDepth = depth * ONE_PLY + e - ONE_PLY;

        int score = -searchChild(-bound, -alpha, childDepth, 1, false, givesCheck);
        if (stopped) {
            b->takebackmove();
            return bound;
        }
        if (!first && score > alpha) score = -searchChild(-rootBeta, -alpha, childDepth, 1, false, givesCheck);
        b->takebackmove();
        rootNodes[map[j]] = static_cast<int64_t>(nodes - before);
        ++legal;
        if (stopped) return bound;

        if (first && score < rootAlpha) {
            pv[0][0].move = static_cast<int>(m.word);
            pvLength[0] = 1;
            rootMoveChosen = true;
            return score;
        }
        if (score > alpha) {
            alpha = score;
            saveBestLine(0, m, PV_SEARCH);
            rootMoveChosen = true;
            applySolveTime(epdMoves, solveTime, bestMoveTest, start);
            if (score >= rootBeta) {
                b->histHeuristic.add(m, depth * depth);
                pvLength[0] = 1;
                return score;
            }
            printSearchInfo(depth, score, false, false, false);
        }
        bound = alpha + 1;
        first = false;
    }
    if (stopped) return bound;
    if (legal > 0) {
        if (alpha <= rootAlpha) pvLength[0] = 1;
        return alpha;
    }
    setEvalMark(0);
    return inCheck ? -INF : 0;
}

bool Search::try_null(int beta, int depth, int& R) {
    const Board* b = board;
    if (b->getMatScore() < beta - NULL_MOVE_MARGIN) return false;
    const int men = b->stats.men(b->side) - b->stats.count(b->side, PAWN);
    if (men < 2) return false;
    R = depth >= NULL_DEEP_DEPTH ? NULL_REDUCTION_DEEP : NULL_REDUCTION;
    return true;
}

inline void Search::storeEntry(Board* b, TTe& entry, int depth, int type) {
    entry.setSpecial(depth, b->side, b->castle, b->ep, b->irreversibleCount, type);
    entry.lock = b->z2;
    b->tt->insert(entry, static_cast<int>(b->z1), static_cast<int>(hashAge));
}

inline Search::Probe Search::probeTable(Board* b, int& alpha, int& beta, int depth, int ply, Move& hashMove,
                                        int& score) {
    TTe probe(static_cast<int>(b->z2), depth, b->side, b->castle, b->ep);
    if (!b->tt->lookup(probe, static_cast<int>(b->z1))) return Probe::MISS;
    ++hashHits;
    score = probe.score;
    switch (probe.getType()) {
        case TT_EXACT:
            // The table keeps mates as distances from the stored node.
            if (score < -MATE_BOUND)
                score += ply;
            else if (score > MATE_BOUND)
                score -= ply;
            endRow(this, ply);
            return Probe::CUT;
        case TT_LOWER:
            if (score >= beta) return Probe::CUT;
            if (score > alpha) alpha = score - 1;
            break;
        case TT_UPPER:
            if (score <= alpha) return Probe::CUT;
            if (score < beta) beta = score + 1;
            break;
        default:
            break;
    }
    hashMove = Move(probe.move);
    return Probe::HIT;
}

inline Search::Probe Search::probeRecognizers(const Board* b, int& alpha, int& beta, int& score) {
    const RecogTable::RecogResult r = RecogTable::probe(b, score);
    if (r == RecogTable::NO_VERDICT) return Probe::MISS;
    if (r == RecogTable::EXACT) return Probe::CUT;
    if (r == RecogTable::LOWER_BOUND) {
        if (score >= beta) return Probe::CUT;
        alpha = std::max(alpha, score);
    } else {
        if (score <= alpha) return Probe::CUT;
        beta = std::min(beta, score);
    }
    return Probe::HIT;
}

// True, with the score, when passing still reaches beta. A pass that gets the
// side to move mated extends every move of the node instead.
inline bool Search::nullMoveCuts(Board* b, int beta, int depth, int ply, int& nodeExt, int& score) {
    int R = 0;
    if (!try_null(beta, depth, R)) return false;
    b->makemove(Move(0));
    prefetchTT(b);
    const int v = -searchChild(-beta, -beta + 1, depth - R - ONE_PLY, ply + 1, true, false);
    b->takebackmove();
    if (v >= beta) {
        TTe entry;
        entry.move = 0;
        entry.score = v;
        storeEntry(b, entry, depth, TT_LOWER);
        score = v;
        return true;
    }
    if (v <= MATE_THREAT) {
        ++mateThreatExt;
        nodeExt = MATE_THREAT_EXT;
    }
    return false;
}

// Near the leaves, with alpha far above the material: razors the node (one ply
// less for every move) and returns whether moves that cannot close the gap are
// pruned, best starting at the material plus the margin.
inline bool Search::setFutility(const Board* b, int alpha, int depth, int& nodeExt, int& gap, int& best) {
    const int material = b->getMatScore();
    if (alpha - material - RAZOR_MARGIN >= 0) nodeExt = RAZOR_EXT;
    int margin;
    if (depth + nodeExt < FRONTIER_DEPTH)
        margin = FUTILITY_MARGIN;
    else if (depth + nodeExt < PRE_FRONTIER_DEPTH)
        margin = EXT_FUTILITY_MARGIN;
    else
        return false;
    gap = alpha - material - margin;
    if (gap < 0) return false;
    best = material + margin;
    return true;
}

// A move's own extension, the move made: check, recapture of an equal piece,
// pawn to the seventh rank, passed pawn.
inline int Search::moveExtension(const Board* b, const Move& move, bool givesCheck) {
    int e = checkExtension(givesCheck);
    if (move.isCapture()) {
        const Move prev = b->history.entries[b->plyCount - 2].move;
        if (prev.isCapture() && prev.to() == move.to() &&
            pieceVal[prev.getCapturedPiece()] == pieceVal[move.getCapturedPiece()]) {
            e += EXCHANGE_EXT;
            ++exchangeExt;
        }
    }
    if (move.isPawnMove()) {
        const int to = move.to();
        const int row = ROW(to);
        if (row == RANK_7 || row == RANK_2) e += SEVENTH_RANK_EXT;
        const int from = move.from();
        // side is now the opponent of the mover
        const bool passed = b->side == BLACK ? (whitePassedMask[from] & b->pieces(BLACK, PAWN)) == 0
                                             : (blackPassedMask[from] & b->pieces(WHITE, PAWN)) == 0;
        if (passed) {
            const int sig = b->stats.signature(b->side);
            e += sig < SIG_BISHOP ? PASSED_PAWN_EXT_VS_BARE : PASSED_PAWN_EXT;
        }
    }
    return e;
}

// What a move is extended by: its own extension and the node's, capped, halved
// beyond twice the iteration's depth, none beyond EXT_PLY_LIMIT.
inline int Search::scaleExtension(int e, int nodeExt, int ply) const {
    if (ply <= EXT_PLY_LIMIT)
        e += nodeExt;
    else
        e = 0;
    int ext = std::min(e, EXT_CAP);
    if (ext > 0 && ply > 2 * iterDepth) ext /= 2;
    if (!optExtensions) ext = 0;
    return ext;
}

// One move of a node, made, at the child's ply: the first with the whole window,
// the others with a null window and again with the whole one when they land in
// it. After a stop the value means nothing.
inline int Search::searchMove(bool firstMove, int alpha, int beta, int depth, int ply, bool givesCheck) {
    if (firstMove) return -searchChild(-beta, -alpha, depth, ply, false, givesCheck);
    const int v = -searchChild(-alpha - 1, -alpha, depth, ply, false, givesCheck);
    if (stopped || v <= alpha || v >= beta) return v;
    return -searchChild(-beta, -alpha, depth, ply, false, givesCheck);
}

// The node's result into the table, the history and the killers, and its line
// into the principal variation when exact.
inline void Search::storeNode(Board* b, int type, int best, const Move& bestMove, int depth, int ply) {
    TTe entry;
    if (type == TT_UPPER) {
        entry.move = 0;
        entry.score = std::max(best, -MATE_BOUND);
    } else {
        b->histHeuristic.add(bestMove, depth * depth / (ONE_PLY * ONE_PLY));
        entry.move = static_cast<int>(bestMove.word);
        if (type == TT_LOWER) {
            b->moveStacks[ply].addKiller(bestMove);
            entry.score = std::min(best, MATE_BOUND);
        } else {
            entry.score = best > MATE_BOUND ? best + ply : best < -MATE_BOUND ? best - ply : best;
            saveBestLine(ply, bestMove, PV_SEARCH);
        }
    }
    storeEntry(b, entry, depth, type);
}

int Search::negascout(int alpha, int beta, int depth, int ply, bool afterNull, bool inCheck) {
    Board* const b = board;
    // A parent must never copy a row left from an earlier node.
    endRow(this, ply);

    if (((nodes + qnodes) & pollMask) == 0 && time_up()) {
        stopped = true;
        return beta;
    }
    if (b->repititions() > 0) return 0;

    if (ply >= plyLimit) {
        plyLimitHit = true;
        return quiescence(ply, alpha, beta);
    }

    int score;
    Move hashMove(0);
    const Probe table = probeTable(b, alpha, beta, depth, ply, hashMove, score);
    if (table == Probe::CUT) return score;
    // The recognizers only for a position the table does not know.
    const Probe recognized = table == Probe::MISS ? probeRecognizers(b, alpha, beta, score) : Probe::MISS;
    if (recognized == Probe::CUT) return score;

    int m = 0;  // the node's extension, added to every move's own
    if (optNullMoves && !inCheck && !afterNull && nullMoveCuts(b, beta, depth, ply, m, score)) return score;

    IncMoveGen picker(b, ply, hashMove, inCheck ? IncMoveGen::EVASIONS : IncMoveGen::HASH_MOVE);
    Move move;
    if (inCheck) {
        picker.next(move);  // generates the evasions, returns none
        if (b->moveStacks[ply].count == 1) {
            ++singleMoveExt;
            m += SINGLE_REPLY_EXT;
        }
    }

    bool futile = false;
    int gap = 0;
    int best = -INF;
    if (optEFPruning && m == 0 && !inCheck && recognized != Probe::HIT && depth < FUTILITY_DEPTH &&
        alpha > -MATE_BOUND && alpha < MATE_BOUND)
        futile = setFutility(b, alpha, depth, m, gap, best);
    Move bestMove(0);
    int type = TT_UPPER;
    bool firstMove = true;
    int legal = 0;
    // Evasions are legal as generated; otherwise only the moves that may expose the
    // king are tested.
    const uint64_t pinned = inCheck ? 0 : b->pinnedMen(b->side);

    while (!picker.next(move).isEmpty()) {
        b->makemove(move);
        // Above the frontier the child is a full node (razoring aside), which probes
        // the table: its slots load while the move is tested. Below, the child is
        // mostly a quiescence node, which evaluates.
        if (depth >= FRONTIER_DEPTH) prefetchTT(b);
        else prefetchPawnSlot(b, move);
        if (!inCheck && Board::mayExposeKing(move, pinned) && !b->positionLegal()) {
            b->takebackmove();
            continue;
        }
        ++legal;
        const bool givesCheck = b->kingAttacked(b->side);
        const int e = moveExtension(b, move, givesCheck);
        if (futile && !givesCheck && !move.isPromotion() && gap >= pieceVal[move.getCapturedPiece()]) {
            ++futilityPrunes;
            b->takebackmove();
            continue;
        }
        const int ext = scaleExtension(e, m, ply);

        ++nodes;
        const int childDepth = depth + ext - ONE_PLY;
        if (depth < FRONTIER_DEPTH && childDepth >= ONE_PLY) prefetchTT(b);
        const int v = searchMove(firstMove, alpha, beta, childDepth, ply + 1, givesCheck);
        b->takebackmove();
        if (stopped) return beta;

        if (v > best) {
            best = v;
            bestMove = move;
            firstMove = false;
            if (v > alpha) {
                if (v >= beta) {
                    ++failHighs;
                    if (legal == 1) ++failHighsFirst;
                    type = TT_LOWER;
                    break;
                }
                alpha = v;
                type = TT_EXACT;
            }
        }
    }
    if (stopped) return beta;

    if (legal == 0) {
        endRow(this, ply);
        return b->kingAttacked(b->side) ? ply - INF : 0;
    }
    storeNode(b, type, best, bestMove, depth, ply);
    return best;
}

int Search::quiescence(int ply, int alpha, int beta) {
    Board* const b = board;
    ++qnodes;
    pvLength[ply] = 0;
    if (((nodes + qnodes) & pollMask) == 0 && time_up()) {
        stopped = true;
        return beta;
    }
    endRow(this, ply);

    const int e = Eval::getHandle()->eval(b, alpha, beta);
    if (e >= beta) return e;
    if (e > alpha) {
        alpha = e;
        endRow(this, ply);
    }
    if (ply >= plyLimit) {
        plyLimitHit = true;
        return alpha;
    }
    const int delta = alpha - b->getMatScore() - DELTA_MARGIN;

    genCaptureList(b, ply, false);
    MoveStack& list = b->moveStacks[ply];
    const int n = list.count;
    scoreCaptures(list, n);

    Move best(0);
    bool haveBest = false;
    for (int i = 0; i < n; ++i) {
        selectBest(list, i, n);
        const Move m = list.moves[i];
        if (!m.isPromotion() && pieceVal[m.getCapturedPiece()] < delta) continue;
        // A capture of a man worth at least the capturer's value wins at least the
        // difference, whatever the exchange: the exchange need not be played out
        // when that already passes both tests.
        const int floor = pieceVal[m.getCapturedPiece()] - pieceVal[m.getPiece()];
        if (m.isPromotion() || floor < 0 || floor < delta) {
            const int s = b->see(m);
            list.seeValue[i] = s;
            if (s < 0 || s < delta) continue;
        }
        b->makemove(m);
        prefetchPawnSlot(b, m);
        if (!b->positionLegal()) {
            b->takebackmove();
            continue;
        }
        const int v = -quiescence(ply + 1, -beta, -alpha);
        b->takebackmove();
        // A stop below unwinds the whole tree, as in the interior search.
        if (stopped) return beta;
        if (v > alpha) {
            if (v >= beta) {
                list.addKiller(m);
                return v;
            }
            alpha = v;
            best = m;
            haveBest = true;
        }
    }
    if (haveBest) saveBestLine(ply, best, PV_QUIESCE);
    return alpha;
}

bool Search::time_up() {
    ++pollCount;
    const uint32_t elapsed = elapsedMs();
    if (pollCount > 0 && elapsed > POLL_SETTLE_MS) {
        const uint32_t mean = elapsed / static_cast<uint32_t>(pollCount);
        if (mean < POLL_MIN_MS) {
            if (pollMask < POLL_MASK_MAX) pollMask = pollMask * 2 + 1;
        } else if (mean > POLL_MAX_MS) {
            if (pollMask > POLL_MASK_MIN) pollMask >>= 1;
        }
    }
    if (elapsed / 1000.0 > timeLimit) return true;
    // Away from a terminal no key comes; once the input has ended, a search that
    // waits for one would never end. Lines still waiting are a script's next
    // commands: they stop nothing.
    if (!protocolMode()) return input::keyPressed() || (mode == UNTIL_INPUT && input::inputEnded());
    return input::pending();
}

void Search::printSearchInfo(int depth, int score, bool completed, bool failLow, bool failHigh) {
    const double seconds = elapsedMs() / 1000.0;
    const bool proto = protocolMode() && !silent;
    std::ostream* const human = humanStream();
    const char marker = completed ? '.' : failHigh ? '+' : failLow ? '-' : ' ';

    printLineHeads(proto, human, depth, score, seconds, marker);
    printLineMoves(proto, human, score, failLow);
    if (human) *human << std::endl;
    if (proto) std::cout << std::endl;
    lastScore = score;
}

void Search::printLineHeads(bool proto, std::ostream* human, int depth, int score, double seconds,
                            char marker) const {
    if (proto)
        std::cout << depth << " " << score << " " << static_cast<long long>(std::nearbyint(seconds * 100)) << " "
                  << nodes << " ";
    if (human)
        *human << std::right << std::setw(2) << depth << marker << std::fixed << std::setprecision(2)
               << std::setw(7) << seconds << std::setw(7) << score / 100.0 << std::setw(10) << nodes << " ";
}

// Walks row 0 on the board, continued from the table where it ends, and writes
// each move to both lines; the board and its ply-0 list come back as they were.
void Search::printLineMoves(bool proto, std::ostream* human, int score, bool failLow) {
    Board* const b = board;
    static MoveStack saved;
    saved = b->moveStacks[0];
    // The game's ply count, made even when White is to move and odd when Black is.
    int n = b->plyCount;
    if (b->side == WHITE) {
        if (n & 1) --n;
    } else if (!(n & 1)) {
        ++n;
    }
    pv[0][pvLength[0]].flag = PV_END;
    int column = LINE_HEAD_WIDTH + 1;
    int made = 0;
    for (int i = 0; i < MAX_PLY - 1; ++i) {
        // Moving along the line must leave room in the history.
        if (b->plyCount >= HISTORY_SIZE - 1) break;
        if ((pv[0][i].flag == PV_END || Move(pv[0][i].move).isEmpty()) && !extendLineFromTable(i)) break;
        const Move pm(pv[0][i].move);
        if (!lineMovePlayable(pm)) break;
        const std::string san = toSAN(pm, b);
        if (proto) std::cout << san << " ";
        const std::string token = lineToken(san, b->side == WHITE, n, i == 0, score - lastScore);
        const int len = static_cast<int>(token.size());
        if (human) {
            if (column + len > WRAP_COLUMN) {
                *human << "\n" << std::string(LINE_HEAD_WIDTH, ' ');
                column = LINE_HEAD_WIDTH + 1;
            }
            *human << token;
        }
        column += len;
        if (failLow) break;
        b->makemove(pm);
        ++made;
        ++n;
    }
    while (made-- > 0) b->takebackmove();
    b->moveStacks[0] = saved;
}

// Row 0 ends at i: continues it with the table's move for the position on the
// board, unless the table has none or the position repeats (the line would cycle).
bool Search::extendLineFromTable(int i) {
    Board* const b = board;
    TTe probe(static_cast<int>(b->z2), LINE_PROBE_DRAFT, b->side, b->castle, b->ep);
    if (!b->tt->lookup(probe, static_cast<int>(b->z1))) return false;
    if (b->repititions() > 0) return false;
    pv[0][i].move = probe.move;
    pv[0][i].flag = PV_TABLE;
    pv[0][i + 1].flag = PV_END;
    return true;
}

// Whether a move of the line, which may come from the table, is a legal move of
// the position on the board in every bit. Regenerates the ply-0 list.
bool Search::lineMovePlayable(const Move& pm) {
    Board* const b = board;
    b->gen(0, true);
    const Move found = findMove(b->moveStacks[0], pm.from(), pm.to(), pm.getPromPiece());
    if (found.isEmpty() || found.word != pm.word) return false;
    return b->leavesKingSafe(pm);
}

void Search::dumpSearchStats() {
    std::ostream* const out = humanStream();
    if (!out) return;
    std::ostream& os = *out;
    const double T = elapsedMs() / 1000.0;
    const uint64_t N = nodes + qnodes;
    auto pct = [](uint64_t part, uint64_t whole) { return whole ? part * 100.0 / whole : 0.0; };
    os << std::endl;
    os << "Nodes ................... = " << N << " (" << std::setprecision(2) << pct(qnodes, N)
       << "% in Q-Search)" << std::endl;
    os << "Hashentries found ....... = " << hashHits << " (" << pct(hashHits, nodes) << "%)" << std::endl;
    os << "Beta-cutoffs on 1.move .. = " << pct(failHighsFirst, failHighs) << "%" << std::endl;
    os << "Lazy exits in eval ...... = " << Eval::getHandle()->lazyExits << std::endl;
    os << "Extensions:   check = " << checkExt << ", " << "exchange = " << exchangeExt << ", "
       << "matethread = " << mateThreatExt << std::endl;
    os << "              single move = " << singleMoveExt << ", " << "ex.ful.prun.= " << futilityPrunes
       << std::endl;
    os << std::endl;
    os << "TIME USED           = " << T << " (nodes/sec = " << std::fixed << std::setprecision(0)
       << (T > 0 ? N / T : 0.0) << ")" << std::endl;
}

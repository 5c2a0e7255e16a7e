/*
 * Owns the single Board, kept in a file-scope pointer that create and getHandle build on first
 * use, and sets up positions in stages. The constructor zeroes the bitboards and move stacks,
 * builds the geometry tables and allocates both hash tables. initialize then fills a ByteBoard
 * with the start position, derives the hash keys and bitboards from it, resets the game state,
 * clears the tables and counts material. Repetition counting, the material-draw test, side
 * switching and checked move making all work on the state these steps leave.
 */
#include "board/board.h"

#include <cstring>
#include <iostream>
#include <memory>

#include "shell/console.h"

namespace {
std::unique_ptr<Board> theBoard;
}

Board* Board::create(long long hashSize, long long pawnHashSize) {
    // Only the first call builds the board; later calls return the same one and ignore their
    // sizes.
    if (!theBoard) theBoard.reset(new Board(hashSize, pawnHashSize));
    return theBoard.get();
}

Board* Board::create(SizeSource sizes) {
    if (!theBoard) theBoard.reset(new Board(0, 0, sizes));
    return theBoard.get();
}

Board* Board::getHandle() {
    if (!theBoard) create(DEFAULT_HASH_SIZE, DEFAULT_PAWN_HASH_SIZE);
    return theBoard.get();
}

Board::Board(long long hashSize, long long pawnHashSize, SizeSource sizes)
    : side(0), wKingSquare(0), bKingSquare(0), plyCount(0), counters{0, 0, 0, 0},
      wCastled(0), bCastled(0), zPair(0), zpPair(0), tt(nullptr), ptt(nullptr) {
    wPieces = bPieces = wPiec90C = bPiec90C = wPiec45C = bPiec45C = wPiec45AC = bPiec45AC = 0;
    wPawns = bPawns = wRooks = bRooks = wQueens = bQueens = 0;
    wBishops = bBishops = wKnights = bKnights = wKing = bKing = emptySquares = 0;
    for (MoveStack& ms : moveStacks) {
        ms.count = 0;
        std::memset(ms.moves, 0, sizeof ms.moves);
        std::memset(ms.score, 0, sizeof ms.score);
        std::memset(ms.seeValue, 0, sizeof ms.seeValue);
        ms.killer1 = ms.killer2 = Move(0);
    }
    currentList = &moveStacks[0];
    std::memset(&history, 0, sizeof history);

    std::cout << "#Initializing board" << std::endl;
    init();
    // sizes runs after init() and before either hash table is allocated.
    if (sizes) sizes(hashSize, pawnHashSize);
    tt = new Hash(hashSize, 4);
    ptt = new PHash(pawnHashSize);
    std::cout << "#Board ready" << std::endl;
}

Board::~Board() {
    delete tt;
    delete ptt;
}

void Board::initialize() {
    ByteBoard bb;
    loadInitialPosition(bb);
    initBitBoardsFromByteBoard(bb);
    initPositionData();
    initStatsFromBitboards();
}

void Board::loadInitialPosition(ByteBoard& bb) {
    tout << "Loading start position ... ";
    static const int backRank[8] = {ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK};
    // Ranks 6 to 3 empty.
    for (int sq = SQ_A6; sq <= SQ_H3; ++sq) bb.set(sq, EMPTY, NO_PIECE);
    for (int f = FILE_A; f <= FILE_H; ++f) {
        bb.set(SQ_A8 + f, BLACK, backRank[f]);
        bb.set(SQ_A7 + f, BLACK, PAWN);
        bb.set(SQ_A2 + f, WHITE, PAWN);
        bb.set(SQ_A1 + f, WHITE, backRank[f]);
    }
    initKeysFromByteBoard(bb);
    tout << "OK." << std::endl;
}

void Board::initKeysFromByteBoard(const ByteBoard& bb) {
    // Reads tt and ptt, which the constructor has allocated before any position is loaded.
    z1 = tt->z1_value(bb.piece, bb.color);
    z2 = tt->z2_value(bb.piece, bb.color);
    zp1 = ptt->zp1_value(bb.piece, bb.color);
    zp2 = ptt->zp2_value(bb.piece, bb.color);
}

void Board::initBitBoardsFromByteBoard(const ByteBoard& bb) {
    wPieces = bPieces = 0;
    wPawns = bPawns = wRooks = bRooks = wQueens = bQueens = 0;
    wBishops = bBishops = wKnights = bKnights = wKing = bKing = 0;
    for (int sq = 0; sq < 64; ++sq) {
        int c = bb.getColor(sq), p = bb.getPiece(sq);
        if ((c != BLACK && c != WHITE) || p < PAWN || p > KING) continue;
        pieces(c, p) |= squareMask[sq];
        pieces(c) |= squareMask[sq];
        if (p == KING) kingSquare(c) = sq;
    }
    wPiec90C = bPiec90C = wPiec45C = bPiec45C = wPiec45AC = bPiec45AC = 0;
    // The rotated occupancy boards come from the colour boards just built, so this loop must
    // follow the one above.
    for (int sq = 0; sq < 64; ++sq) {
        if (wPieces & squareMask[sq]) {
            wPiec90C |= mask90[sq];
            wPiec45C |= mask45C[sq];
            wPiec45AC |= mask45AC[sq];
        } else if (bPieces & squareMask[sq]) {
            bPiec90C |= mask90[sq];
            bPiec45C |= mask45C[sq];
            bPiec45AC |= mask45AC[sq];
        }
    }
}

void Board::initPositionData() {
    side = WHITE;
    castle = CASTLE_WHITE_SHORT | CASTLE_WHITE_LONG | CASTLE_BLACK_SHORT | CASTLE_BLACK_LONG;
    wCastled = bCastled = 0;
    ep = 0;
    plyCount = 0;
    fifty = 0;
    irreversibleCount = 0;
    historyBase = 0;  // a new game has no set-up plies below it
    setupPly = 0;
    tt->clear();
    ptt->clear();
    histHeuristic.reset();
}

void Board::initStatsFromBitboards() {
    stats = PositionStats();
    for (int p = PAWN; p <= QUEEN; ++p) {
        stats.count(WHITE, p) = popCount(pieces(WHITE, p));
        stats.count(BLACK, p) = popCount(pieces(BLACK, p));
    }
    // Both piece counts start at 1 before pawns to queens are added. Example: one white rook
    // against none adds pieceVal[ROOK] to materialBalance and sets signatureBit[ROOK] in
    // wSignature.
    stats.nWhitePieces = 1;
    stats.bBlackPieces = 1;
    for (int p = PAWN; p <= QUEEN; ++p) {
        int w = stats.count(WHITE, p), b = stats.count(BLACK, p);
        stats.nWhitePieces += w;
        stats.bBlackPieces += b;
        stats.materialBalance += (w - b) * pieceVal[p];
        if (w > 0) stats.wSignature |= signatureBit[p];
        if (b > 0) stats.bSignature |= signatureBit[p];
    }
}

void Board::initByteBoardFromBitBoards(ByteBoard& bb) const {
    for (int sq = 0; sq < 64; ++sq) {
        int c, p;
        getPieceFromBBs(sq, c, p);
        bb.set(sq, c, p);
    }
}

void Board::getPieceFromBBs(int square, int& colour, int& piece) const {
    if ((piece = getWhitePieceFromBBs(square)) != 0) {
        colour = WHITE;
    } else if ((piece = getBlackPieceFromBBs(square)) != 0) {
        colour = BLACK;
    } else {
        colour = EMPTY;
    }
}

bool Board::materialRemis() const {
    // With w == 1, b == 1 is a draw; b == 2 is a draw if black's other man is a knight or bishop;
    // b == 3 is a draw only with two black knights. The same holds with the colours swapped. Four
    // or more black men, or more than one man on both sides, never counts as a draw here.
    int w = stats.men(WHITE), b = stats.men(BLACK);
    if (b >= 4) return false;
    if (w == 1) {
        if (b == 1) return true;
        if (b == 2) return stats.count(BLACK, KNIGHT) + stats.count(BLACK, BISHOP) == 1;
        return stats.count(BLACK, KNIGHT) == 2;
    }
    if (b != 1 || w > 3) return false;
    if (w == 2) return stats.count(WHITE, KNIGHT) + stats.count(WHITE, BISHOP) == 1;
    return stats.count(WHITE, KNIGHT) == 2;
}

int Board::repititions() const {
    int count = 0;
    // Keys from before the position was set up belong to another game.
    for (int i = plyCount - 2; i >= plyCount - fifty && i >= historyBase; i -= 2) {
        if (history.z1Keys[i] == z1) ++count;
    }
    return count;
}

void Board::switchSide() {
    side = side == WHITE ? BLACK : WHITE;
    // The other side to move makes a new position: no en passant, no history below it.
    ep = 0;
    // Raising historyBase keeps repititions from comparing against positions before the switch;
    // gen(0, true) rebuilds the ply-0 move list for the new side.
    historyBase = plyCount;
    gen(0, true);
}

bool Board::makeSaveMove(const Move& m) {
    gen(0, true);
    Move found = findMove(moveStacks[0], m.from(), m.to(), m.getPromPiece());
    // The generated move must carry the same word, not only the same squares and promotion piece.
    if (found.word == 0 || found.word != m.word) return false;
    makemove(m);
    // The position is tested after the move; on failure takebackmove restores it and false is
    // returned.
    if (positionLegal()) return true;
    takebackmove();
    return false;
}

#include "board/board.h"

namespace {

// Below any balance of the swap list, so that the side making the last capture keeps it.
constexpr int BELOW_ANY_BALANCE = -50000;
// One entry per capture: at most every man on the board takes part once.
constexpr int SWAP_LIST_SIZE = 40;

// Sliders that see t through o, once o has left the line (none when t and o share
// no line). The lines are read on the board as it stands: a man already taken off
// still blocks them.
inline uint64_t xrayBehind(const Board& b, int t, int o, uint64_t remaining, uint64_t rq, uint64_t bq) {
    const int kind = direction[t][o];
    return b.lineAttacks(o, kind) & (isRankOrFile(kind) ? rq : bq) & remaining;
}

}  // namespace

int Board::see(const Move& m) const {
    const int t = m.to(), f = m.from();
    int gain = pieceVal[m.getCapturedPiece()];
    if (m.isPromotion()) gain = (m.isCapture() ? gain : 0) + pieceVal[m.getPromPiece()] - PAWN_VALUE;
    int onTarget = m.isPromotion() ? pieceVal[m.getPromPiece()] : pieceVal[m.getPiece()];

    const uint64_t rq = rooksQueens(WHITE) | rooksQueens(BLACK);
    const uint64_t bq = bishopsQueens(WHITE) | bishopsQueens(BLACK);
    uint64_t attackers = (pawnAttacksOf(BLACK)[t] & pieces(WHITE, PAWN)) |
                         (pawnAttacksOf(WHITE)[t] & pieces(BLACK, PAWN)) |
                         (knightMoves[t] & (pieces(WHITE, KNIGHT) | pieces(BLACK, KNIGHT))) |
                         (kingMoves[t] & (pieces(WHITE, KING) | pieces(BLACK, KING))) | (rankFileAttacks(t) & rq) |
                         (diagAttacks(t) & bq);
    // The mover leaves the set for en-passant captures too, not only for bit-24 captures.
    if (m.isCapture() || m.isEpCapture()) attackers &= ~squareMask[f];
    uint64_t remaining = ~(squareMask[t] | squareMask[f]);
    attackers |= xrayBehind(*this, t, f, remaining, rq, bq);

    // Nothing of the other side recaptures: the first capture stands.
    int next = XSIDE(side);
    if (!(attackers & pieces(next))) return gain;

    int swap[SWAP_LIST_SIZE];
    swap[0] = 0;
    swap[1] = -gain;
    int n = 2;
    // While the side to capture has a man on the square: its least valuable one,
    // White's from the top of the board.
    while (n < SWAP_LIST_SIZE && (attackers & pieces(next))) {
        int kind = PAWN;
        uint64_t mine = 0;
        while (kind <= KING && !(mine = attackers & pieces(next, kind))) ++kind;
        if (!mine) break;
        const int o = next == WHITE ? msb(mine) : lsb(mine);
        attackers &= ~squareMask[o];
        remaining &= ~squareMask[o];
        attackers |= xrayBehind(*this, t, o, remaining, rq, bq);
        swap[n] = -onTarget - swap[n - 1];
        ++n;
        if (onTarget == KING_VALUE) break;  // the king was taken: the sequence ends
        onTarget = pieceVal[kind];
        next = XSIDE(next);
    }
    int r = BELOW_ANY_BALANCE;
    for (int i = n - 1; i >= 1; --i) r = -(swap[i] > r ? swap[i] : r);
    return r;
}

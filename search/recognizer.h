// Endgame recognizers: exact scores or bounds for a few classes of endings
// with very little material, chosen by the two material signatures.
#pragma once

#include "board/board.h"

// A side's material signature: one bit for each kind of piece it has, however
// many (the king adds nothing). The board keeps one per side.
enum : int { SIG_PAWN = 1, SIG_KNIGHT = 2, SIG_BISHOP = 4, SIG_ROOK = 8, SIG_QUEEN = 16 };
constexpr int SIG_MINORS = SIG_KNIGHT | SIG_BISHOP;
// Bits of one signature: the recognizer table is indexed by the pair.
constexpr int SIGNATURE_BITS = 5;

// Whether every one of the bishops stands on the colour the rook pawn's queening
// corner lacks: none of them can ever attack the corner, so a king there cannot be
// driven out of it. A bishop of each colour can.
inline bool onlyWrongBishops(uint64_t bishops, int queeningCorner) {
    const uint64_t cornerColour = (lightSquares & squareMask[queeningCorner]) ? lightSquares : ~lightSquares;
    return !(bishops & cornerColour);
}

class RecogTable {
public:
    enum RecogResult { NO_VERDICT = 0, LOWER_BOUND = 1, UPPER_BOUND = 2, EXACT = 3 };
    // The table is asked only when each side has at most this many men, king included.
    static constexpr int MAX_MEN = 4;

    class Recognizer {
    public:
        virtual ~Recognizer() {}
        // Sets score (side to move's view) and says how far to trust it.
        virtual RecogResult execute(const Board* b) = 0;
        // Signature of the side the recognizer was made for, and of the other.
        virtual int w_mat() const = 0;
        virtual int b_mat() const = 0;
        int getScore() const { return score; }

    protected:
        int score = 0;
    };

    class KK_Recognizer;
    class KBK_Recognizer;
    class KNK_Recognizer;
    class KNKN_Recognizer;
    class KPK_Recognizer;
    class KBPK_Recognizer;
    class KBKP_Recognizer;
    class KNKP_Recognizer;

    static RecogTable* getHandle();

    // The recognizer for this signature pair, or nullptr.
    Recognizer* lookup(int wSignature, int bSignature) const {
        return table[((wSignature << SIGNATURE_BITS) | bSignature) & (TABLE_SIZE - 1)];
    }

    // The verdict on the position of the recognizer for its material, with its
    // score (side to move's view) in score; NO_VERDICT, score untouched, when a
    // side has more than MAX_MEN men or no recognizer knows the material. The
    // search's interior nodes and the endgame evaluation both ask here; inline,
    // as quiescence's evaluation asks at every endgame node.
    static RecogResult probe(const Board* b, int& score) {
        const PositionStats& st = b->stats;
        if (st.men(WHITE) > MAX_MEN || st.men(BLACK) > MAX_MEN) return NO_VERDICT;
        Recognizer* r = getHandle()->lookup(st.signature(WHITE), st.signature(BLACK));
        if (!r) return NO_VERDICT;
        const RecogResult res = r->execute(b);
        if (res != NO_VERDICT) score = r->getScore();
        return res;
    }

    RecogTable(const RecogTable&) = delete;
    RecogTable& operator=(const RecogTable&) = delete;

private:
    RecogTable();
    void buildTable();

    static constexpr int TABLE_SIZE = 1 << (2 * SIGNATURE_BITS);
    Recognizer* table[TABLE_SIZE];
    static RecogTable* instance;
};

// The one position of the process: bitboards, keys, statistics, move lists and game history.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "board/board_check.h"
#include "board/move.h"
#include "search/hash.h"
#include "search/phash.h"
#include "shell/basic_stuff.h"

// The unions below read a member other than the one last written, and the key words
// put z1 and zp1 in their low halves: GCC or Clang on a little-endian machine.
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the Board's storage needs GCC or Clang on a little-endian machine (docs/ARCHITECTURE.md)"
#endif

// One move list per search ply.
constexpr int MAX_PLY = 512;
// The longest game plus the deepest search on top of it, with a margin.
// A game holds at most MAX_PLY plies played from its start position; a set-up
// position may start at ply MAX_SETUP_PLY at the latest. The history also keeps
// room for a full-depth search from the last ply of the longest game.
constexpr int MAX_SETUP_PLY = MAX_PLY - 1;
constexpr int HISTORY_SIZE = MAX_SETUP_PLY + MAX_PLY + MAX_PLY + 64;
// What every move path says when the game has no room left.
constexpr const char* GAME_FULL_MESSAGE = "Illegal move -- the game is 512 plies long";
static_assert(MAX_PLY == 512, "GAME_FULL_MESSAGE names MAX_PLY: change the number there too");
// What a refused switch of the side to move says, on the console and to the interface.
constexpr const char* SWITCH_IN_CHECK_MESSAGE = "the side not to move would be in check";

// Default table sizes in bytes (the configuration's defaults).
constexpr long long DEFAULT_HASH_SIZE = 20000000;
constexpr long long DEFAULT_PAWN_HASH_SIZE = 4000000;

// The squares a pawn of the colour attacks from each square; read for the other colour,
// the squares from which such a pawn attacks it.
inline const uint64_t* pawnAttacksOf(int colour) { return colour == WHITE ? whitePawnAttacks : blackPawnAttacks; }
// The squares between king and rook that a castling needs empty.
inline uint64_t castlePath(int colour, bool kingSide) {
    return colour == WHITE ? (kingSide ? wShortCastlePath : wLongCastlePath)
                           : (kingSide ? bShortCastlePath : bLongCastlePath);
}

struct PositionStats {
    union {
        // Piece counts by slot: piece code for White, piece code + BLACK_SLOTS for Black.
        int slot[19];
        struct {
            int unused0;
            int nWhitePawns, nWhiteKnights, nWhiteBishops, nWhiteRooks, nWhiteQueens;
            int unused6, unused7;
            int bBlackPawns, bBlackKnights, bBlackBishops, bBlackRooks, bBlackQueens;
            int unused13;
            int nWhitePieces;  // men including the king
            int bBlackPieces;
            int materialBalance;  // White minus Black, pawn..queen
            int wSignature;
            int bSignature;
        };
    };
    PositionStats() {
        for (int& s : slot) s = 0;
    }
    // Black's counts follow a slot for each of White's piece codes.
    static constexpr int BLACK_SLOTS = KING + 1;
    // Count of a piece kind (PAWN..QUEEN) of a colour.
    int& count(int colour, int piece) { return slot[piece + BLACK_SLOTS * colourIndex(colour)]; }
    int count(int colour, int piece) const { return slot[piece + BLACK_SLOTS * colourIndex(colour)]; }
    // A colour's men, king included, and its material signature: White's slot, then Black's.
    static constexpr int MEN_SLOT = 14, SIGNATURE_SLOT = 17;
    int& men(int colour) { return slot[MEN_SLOT + colourIndex(colour)]; }
    int men(int colour) const { return slot[MEN_SLOT + colourIndex(colour)]; }
    int& signature(int colour) { return slot[SIGNATURE_SLOT + colourIndex(colour)]; }
    int signature(int colour) const { return slot[SIGNATURE_SLOT + colourIndex(colour)]; }
};
// The slots the accessors name stand where the fields do.
static_assert(offsetof(PositionStats, nWhitePieces) == PositionStats::MEN_SLOT * sizeof(int));
static_assert(offsetof(PositionStats, wSignature) == PositionStats::SIGNATURE_SLOT * sizeof(int));
static_assert(offsetof(PositionStats, bBlackPawns) == (PositionStats::BLACK_SLOTS + PAWN) * sizeof(int));

// The counters a take back restores, saved and restored as one block. They are kept
// whole, so a fifty-move count of 256 or more comes back intact.
struct Counters {
    int irreversibleCount;
    int fifty;
    int castle;
    int ep;
};

// What a take back needs.
struct HistoryEntry {
    Move move;  // 0 = null move
    Counters counters;
};

struct History {
    HistoryEntry entries[HISTORY_SIZE];
    uint32_t z1Keys[HISTORY_SIZE];  // z1 before the move of each ply
};

class Board {
public:
    int side;  // WHITE or BLACK
    // Each pair of colour fields also as a table by colourIndex (White first).
    union {
        struct {
            int wKingSquare;
            int bKingSquare;
        };
        int kingSquares[2];
    };
    int plyCount;
    // The four a take back restores, also as one block.
    union {
        struct {
            int irreversibleCount;
            int fifty;
            int castle;  // CASTLE_* bits: 1 White O-O, 2 White O-O-O, 4 Black O-O, 8 Black O-O-O
            // En-passant target square, 0 = none. A double step sets it whether or not a
            // pawn can capture there; set-up keeps only a square a double step can have left.
            int ep;
        };
        Counters counters;
    };
    union {
        struct {
            uint8_t wCastled;
            uint8_t bCastled;
        };
        uint8_t castledFlags[2];
    };
    // Each pair of keys also as one word (z1 and zp1 the low halves), for make and
    // take back: little-endian (docs/ARCHITECTURE.md).
    union {
        struct {
            uint32_t z1;
            uint32_t z2;
        };
        uint64_t zPair;
    };
    union {
        struct {
            uint32_t zp1;
            uint32_t zp2;
        };
        uint64_t zpPair;
    };
    Hash* tt;
    PHash* ptt;
    BitBoard wPieces, bPieces;
    BitBoard wPiec90C, bPiec90C;
    BitBoard wPiec45C, bPiec45C;
    BitBoard wPiec45AC, bPiec45AC;
    BitBoard wPawns, bPawns;
    BitBoard wRooks, bRooks;
    BitBoard wQueens, bQueens;
    BitBoard wBishops, bBishops;
    BitBoard wKnights, bKnights;
    BitBoard wKing, bKing;
    // NOT occupied() as of the last generation's start (startList) or moveLegal; make
    // and take back leave it behind.
    BitBoard emptySquares;
    PositionStats stats;
    MoveStack moveStacks[MAX_PLY];
    MoveStack* currentList;
    HistHeuristic histHeuristic;
    History history;

    // The process-wide Board. getHandle() builds it with the default sizes
    // when create() has not run yet.
    static Board* getHandle();
    // Builds the Board with explicit table sizes (bytes); a second call returns the first Board.
    static Board* create(long long hashSize, long long pawnHashSize);
    // Start-up form: the sizes come from the configuration, whose first reading prints
    // its block; it is asked only once the tables are built, so that block follows them.
    using SizeSource = void (*)(long long& hashSize, long long& pawnHashSize);
    static Board* create(SizeSource sizes);

    Board(long long hashSize, long long pawnHashSize, SizeSource sizes = nullptr);
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // ---- set-up and statistics ----
    void initialize();
    void loadInitialPosition(ByteBoard& bb);
    void initBitBoardsFromByteBoard(const ByteBoard& bb);
    // The four position keys computed from scratch for a placement.
    void initKeysFromByteBoard(const ByteBoard& bb);
    void initPositionData();
    void initStatsFromBitboards();
    void initByteBoardFromBitBoards(ByteBoard& bb) const;
    void getPieceFromBBs(int square, int& colour, int& piece) const;
    int getMatScore() const { return side == WHITE ? stats.materialBalance : -stats.materialBalance; }
    bool materialRemis() const;

    // ---- accessors ----
    int sideToMove() const { return side; }
    int getEp() const { return ep; }
    int getCastle() const { return castle; }
    int getFifty() const { return fifty; }
    // The half-moves played, under both names the interface gives it: the PGN reader's and the commands'.
    int nMoves() const { return plyCount; }
    int getTotalHPly() const { return plyCount; }
    uint32_t get_z1_hash() const { return z1; }
    uint32_t get_z2_hash() const { return z2; }
    uint32_t get_zp1_hash() const { return zp1; }
    uint32_t get_zp2_hash() const { return zp2; }
    Hash* getTT() const { return tt; }
    PHash* getPTT() const { return ptt; }

    // ---- the fields by colour (and piece kind) ----
    // A colour's men of a kind (PAWN..KING), all its men, and its occupancy in the
    // rotated layouts (through the tables below the class).
    BitBoard& pieces(int colour, int kind);
    uint64_t pieces(int colour, int kind) const;
    BitBoard& pieces(int colour);
    uint64_t pieces(int colour) const;
    BitBoard& occupied90(int colour);
    uint64_t occupied90(int colour) const;
    BitBoard& occupied45C(int colour);
    uint64_t occupied45C(int colour) const;
    BitBoard& occupied45AC(int colour);
    uint64_t occupied45AC(int colour) const;
    // All men, in the plain and the rotated layouts.
    uint64_t occupied() const;
    uint64_t occupied90() const;
    uint64_t occupied45C() const;
    uint64_t occupied45AC() const;
    // A colour's rooks and queens, and its bishops and queens.
    uint64_t rooksQueens(int colour) const { return pieces(colour, ROOK) | pieces(colour, QUEEN); }
    uint64_t bishopsQueens(int colour) const { return pieces(colour, BISHOP) | pieces(colour, QUEEN); }
    int& kingSquare(int colour) { return kingSquares[colourIndex(colour)]; }
    int kingSquare(int colour) const { return kingSquares[colourIndex(colour)]; }
    uint8_t& castled(int colour) { return castledFlags[colourIndex(colour)]; }
    uint8_t castled(int colour) const { return castledFlags[colourIndex(colour)]; }

    // ---- make, take back, repetition ----
    void makemove(const Move& m);  // the empty move plays a null move
    void takebackmove();
    // The same for a side known at compile time (US = side to move; a real move).
    template <int US> void makeFor(const Move& m) { DRAL_CHECK_ON_RETURN(*this, "make"); makeT<US>(m); }
    // US = the side that made m, the last move made (not a null move).
    template <int US> void takebackFor(const Move& m);
    bool makeSaveMove(const Move& m);
    int repititions() const;
    void switchSide();
    // Whether set-up would take this placement with the other side to move (board/fen.cpp).
    bool canSwitchSide() const;

    // ---- pseudo-legal generation ----
    // What every generation starts with: list ply the current list, emptied when
    // `clear`, and the empty squares refreshed.
    void startList(int ply, bool clear) {
        if (clear) moveStacks[ply].count = 0;
        currentList = &moveStacks[ply];
        emptySquares = ~occupied();
    }
    // Every pseudo-legal move of the side to move into list ply; without `all`, only
    // its quiet moves, appended to what the list holds.
    int gen(int ply, bool all);
    // List ply cleared and filled with the pawn captures and promotions, then the
    // rank-and-file and the diagonal captures of the side to move.
    void genPawnSliderCaps(int ply);
    int genWhiteFileRankAttacks(int ply, bool all);
    int genWhiteDiagonalAttacks(int ply, bool all);
    int genWhiteKnightAttacks(int ply, bool all);
    int genWhiteKingAttacks(int ply, bool all);
    int genBlackFileRankAttacks(int ply, bool all);
    int genBlackDiagonalAttacks(int ply, bool all);
    int genBlackKnightAttacks(int ply, bool all);
    int genBlackKingAttacks(int ply, bool all);
    void genWhitePawnNonCaps(int ply);
    void genBlackPawnNonCaps(int ply);  // the Black pushes that gen() appends
    int genWhitePawnCaps(int ply);
    int genBlackPawnCaps(int ply);
    int genWhiteFileRankCaps(int ply);
    int genWhiteDiagonalCaps(int ply);
    int genBlackFileRankCaps(int ply);
    int genBlackDiagonalCaps(int ply);
    void genKingEvasions(int ply);  // side to move must be in check

    // ---- attacks, pins, legality ----
    uint64_t rankFileAttacks(int sq) const {
        return rankAttacks[sq][GET_RANK(occupied(), sq)] |
               fileAttacks[sq][fileByte(occupied90(), sq)];
    }
    uint64_t diagAttacks(int sq) const {
        return diagA8H1Attacks[sq][diagByteC(occupied45C(), sq)] |
               diagH8A1Attacks[sq][diagByteAC(occupied45AC(), sq)];
    }
    // The attack set of sq along one line kind of `direction`; empty for NO_LINE.
    uint64_t lineAttacks(int sq, int kind) const {
        switch (kind) {
            case RANK_LINE: return rankAttacks[sq][GET_RANK(occupied(), sq)];
            case FILE_LINE: return fileAttacks[sq][fileByte(occupied90(), sq)];
            case DIAG_H8A1_LINE: return diagH8A1Attacks[sq][diagByteAC(occupied45AC(), sq)];
            case DIAG_A8H1_LINE: return diagA8H1Attacks[sq][diagByteC(occupied45C(), sq)];
            default: return 0;
        }
    }
    // Whether a man of colour BY attacks sq: pawns and knights first, sliders only
    // when one stands on a line through sq. Always inlined: left to the compiler it
    // costs the search's move loop the inlining of make and take back.
    template <int BY>
    __attribute__((always_inline)) bool attackedBy(int sq) const {
        if ((pawnAttacksOf(XSIDE(BY))[sq] & pieces(BY, PAWN)) || (knightMoves[sq] & pieces(BY, KNIGHT))) return true;
        const uint64_t rq = rooksQueens(BY);
        if ((rq & rookLines[sq]) && (rankFileAttacks(sq) & rq)) return true;
        const uint64_t bq = bishopsQueens(BY);
        if ((bq & bishopLines[sq]) && (diagAttacks(sq) & bq)) return true;
        return (kingMoves[sq] & pieces(BY, KING)) != 0;
    }
    bool isAttacked(int sq, int byColour) const {
        return byColour == WHITE ? attackedBy<WHITE>(sq) : attackedBy<BLACK>(sq);
    }
    bool kingAttacked(int colour) const {
        return colour == WHITE ? attackedBy<BLACK>(kingSquare(WHITE)) : attackedBy<WHITE>(kingSquare(BLACK));
    }
    // After a move: the king of the side that just moved is safe.
    bool positionLegal() const { return !kingAttacked(XSIDE(side)); }
    // Makes m, runs step on the position after it when the mover's king is safe
    // there, and takes m back.
    template <class Step>
    void whileLegalMoveMade(const Move& m, Step step) {
        makemove(m);
        if (positionLegal()) step();
        takebackmove();
    }
    // Whether m, made here, leaves the mover's king unattacked; the Board is as it was.
    bool leavesKingSafe(const Move& m) {
        bool safe = false;
        whileLegalMoveMade(m, [&] { safe = true; });
        return safe;
    }
    // The piece code of colour C's man on sq, tested pawn first; NO_PIECE when there is none.
    template <int C>
    int pieceOn(int sq) const {
        const uint64_t m = squareMask[sq];
        if (pieces(C, PAWN) & m) return PAWN;
        if (pieces(C, KNIGHT) & m) return KNIGHT;
        if (pieces(C, BISHOP) & m) return BISHOP;
        if (pieces(C, ROOK) & m) return ROOK;
        if (pieces(C, QUEEN) & m) return QUEEN;
        if (pieces(C, KING) & m) return KING;
        return NO_PIECE;
    }
    int getWhitePieceFromBBs(int sq) const { return pieceOn<WHITE>(sq); }
    int getBlackPieceFromBBs(int sq) const { return pieceOn<BLACK>(sq); }
    // Whether US may castle on that wing now: the right, an empty path, king and rook
    // at home, and none of the king's square and the two it crosses and lands on attacked.
    template <int US, bool KING_SIDE>
    bool castleOpen() const {
        constexpr CastleSquares cs = castleSquares(US, KING_SIDE);
        const uint64_t path = castlePath(US, KING_SIDE);
        // The king's way from the a-file side, then its own square.
        constexpr int WAY1 = cs.kingTo < cs.rookTo ? cs.kingTo : cs.rookTo;
        constexpr int WAY2 = cs.kingTo < cs.rookTo ? cs.rookTo : cs.kingTo;
        return (castle & cs.right) && !(path & occupied()) &&
               (pieces(US, KING) & squareMask[cs.kingFrom]) && (pieces(US, ROOK) & squareMask[cs.rookFrom]) &&
               !isAttacked(WAY1, XSIDE(US)) && !isAttacked(WAY2, XSIDE(US)) && !isAttacked(cs.kingFrom, XSIDE(US));
    }
    // Pinned against kingSq by a slider of colour BY: the line kind, 0 when not pinned.
    template <int BY> int pinnedBy(int sq, int kingSq) const;
    // Men of colour US that stand alone between their king and an enemy slider of the
    // line's kind. Out of check, a move of any other man (not the king, not en passant)
    // cannot leave the king attacked.
    template <int US>
    uint64_t pinnedMen() const {
        const int k = kingSquare(US);
        const uint64_t own = pieces(US);
        const uint64_t occ = occupied();
        uint64_t sliders = (rookLines[k] & rooksQueens(XSIDE(US))) | (bishopLines[k] & bishopsQueens(XSIDE(US)));
        uint64_t pinned = 0;
        while (sliders) {
            const uint64_t between = betweenSquares[k][popLow(sliders)] & occ;
            if (between && !(between & (between - 1)) && (between & own)) pinned |= between;
        }
        return pinned;
    }
    uint64_t pinnedMen(int colour) const { return colour == WHITE ? pinnedMen<WHITE>() : pinnedMen<BLACK>(); }
    // Whether m, made out of check where `pinned` are the mover's pinned men, needs the
    // test that the mover's king is safe.
    static bool mayExposeKing(const Move& m, uint64_t pinned) {
        return (pinned & squareMask[m.from()]) || m.getPiece() == KING || m.isEpCapture();
    }
    int pinnedByBlackPiece(int sq, int kingSq) const;
    int pinnedByWhitePiece(int sq, int kingSq) const;
    int pinnedToWhiteKing(int sq) const { return pinnedByBlackPiece(sq, kingSquare(WHITE)); }
    int pinnedToBlackKing(int sq) const { return pinnedByWhitePiece(sq, kingSquare(BLACK)); }
    // Whether a stored move (hash table, killer) is pseudo-legal here, for that side to
    // move. Only for a word that a generation once made, in whatever position: its flags
    // then fit its piece and squares (a knight's jump, a pawn's diagonal capture, a double
    // step from the home rank), so only what this position decides is tested.
    bool whiteMoveLegal(const Move& m);
    bool blackMoveLegal(const Move& m);

    // ---- static exchange evaluation ----
    int see(const Move& m) const;

    // ---- FEN set-up, dumps and move text (board/fen.cpp, board/dump.cpp, board/movetext.cpp) ----
    bool setupFEN(std::string& fen);
    bool parseFEN(std::string& fen, ByteBoard& bb, int& epSquare, int& halfMoveClock, int& castleBits,
                  int& plies, int& sideToMove);
    bool loadFENFile(const std::string& name);
    void dump();
    void dumpAllBitBoards();
    void dumpStats();
    void dumpBitBoard(uint64_t bb, std::string rows[8]);
    // Ply where the current position was set up (FEN, KPK scratch position, side
    // switch): take backs stop here and repetition tests never look below it.
    // Positions reached by initialize() have base 0.
    int historyBase = 0;
    // Ply of the game's start position (0, or the set-up ply); only a new game or
    // set-up moves it, so the game bound cannot be stretched by side switches.
    int setupPly = 0;
    // True once the game holds MAX_PLY plies: no move path may make another game move.
    bool gameFull() const { return plyCount - setupPly >= MAX_PLY; }
    // ---- end FEN set-up, dumps and move text ----

private:
    void makeNull();
    template <int US> void makeT(const Move& m);
    template <int US> void takebackT(const Move& m);
    template <int C, class... Squares> void toggleOccupancy(uint64_t plain, Squares... sq);
    template <int C> void toggleMan(BitBoard& board, int sq, uint64_t mask);
    template <int C> void kindLost(int piece);
    template <int C> void kindGained(int piece);
    template <int C> void manLost(int piece, int value);
    template <int C> void manGained(int piece, int value);
    template <int US> void toggleCastleRook(int kingTo);
    template <int US, bool MAKE> void toggleCaptured(int captured, int to, uint64_t mTo);
    template <int US, bool MAKE> void toggleEpCapture(int to);
    template <int US, bool MAKE> void togglePromotion(int promoted, int to, uint64_t mTo);
    template <int US> void toggleMove(int piece, int from, int to, uint64_t mMove);
    template <int US, bool MAKE> void toggleSpecial(Move mv, int piece, int from, int to, uint64_t mTo);
    void pushHistory(const Move& m);
    const HistoryEntry& popHistory();
    template <int US> void genEvasions(int ply);
    template <int US> bool moveLegal(const Move& m);
};

// The bitboard fields by colour index and piece code (code 0: the occupancy), and the
// occupancy's rotated layouts by colour index: offsets, so that a colour and a kind
// known at compile time read the field itself.
inline constexpr BitBoard Board::*const PIECE_BOARDS[2][KING + 1] = {
    {&Board::wPieces, &Board::wPawns, &Board::wKnights, &Board::wBishops, &Board::wRooks, &Board::wQueens,
     &Board::wKing},
    {&Board::bPieces, &Board::bPawns, &Board::bKnights, &Board::bBishops, &Board::bRooks, &Board::bQueens,
     &Board::bKing}};
inline constexpr BitBoard Board::*const ROTATED_BOARDS[3][2] = {{&Board::wPiec90C, &Board::bPiec90C},
                                                              {&Board::wPiec45C, &Board::bPiec45C},
                                                              {&Board::wPiec45AC, &Board::bPiec45AC}};

inline BitBoard& Board::pieces(int colour, int kind) { return this->*PIECE_BOARDS[colourIndex(colour)][kind]; }
inline uint64_t Board::pieces(int colour, int kind) const { return this->*PIECE_BOARDS[colourIndex(colour)][kind]; }
inline BitBoard& Board::pieces(int colour) { return this->*PIECE_BOARDS[colourIndex(colour)][NO_PIECE]; }
inline uint64_t Board::pieces(int colour) const { return this->*PIECE_BOARDS[colourIndex(colour)][NO_PIECE]; }
inline BitBoard& Board::occupied90(int colour) { return this->*ROTATED_BOARDS[0][colourIndex(colour)]; }
inline uint64_t Board::occupied90(int colour) const { return this->*ROTATED_BOARDS[0][colourIndex(colour)]; }
inline BitBoard& Board::occupied45C(int colour) { return this->*ROTATED_BOARDS[1][colourIndex(colour)]; }
inline uint64_t Board::occupied45C(int colour) const { return this->*ROTATED_BOARDS[1][colourIndex(colour)]; }
inline BitBoard& Board::occupied45AC(int colour) { return this->*ROTATED_BOARDS[2][colourIndex(colour)]; }
inline uint64_t Board::occupied45AC(int colour) const { return this->*ROTATED_BOARDS[2][colourIndex(colour)]; }
inline uint64_t Board::occupied() const { return pieces(WHITE) | pieces(BLACK); }
inline uint64_t Board::occupied90() const { return occupied90(WHITE) | occupied90(BLACK); }
inline uint64_t Board::occupied45C() const { return occupied45C(WHITE) | occupied45C(BLACK); }
inline uint64_t Board::occupied45AC() const { return occupied45AC(WHITE) | occupied45AC(BLACK); }

// z1 of a null move is XORed with this word (z2 stays).
constexpr uint32_t NULL_MOVE_KEY = 0xCCAFFECCu;

#include "board/makemove_inl.h"

// ---- FEN set-up, dumps and move text: free functions (board/movetext.cpp) ----
std::string toSAN(const Move& m, Board* b);
// sanToMove's result codes; the move it answers is defined only for SAN_FOUND.
enum : int { SAN_FOUND = 0, SAN_SYNTAX_ERROR = 1, SAN_NO_SUCH_MOVE = 2, SAN_AMBIGUOUS = 3 };
Move sanToMove(std::string san, int& code, Board* b);
std::vector<Move> findMoves(const MoveStack& list, int fromTemplate, int to, int promPiece, bool fileKnown,
                            bool rankKnown);
// ---- end FEN set-up, dumps and move text: free functions ----

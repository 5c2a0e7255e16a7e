// Positions from FEN text and FEN files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ext/stdio_filebuf.h>
#include <istream>
#include <string>

#include "board/board.h"
#include "shell/console.h"
#include "shell/options.h"
#include "shell/stringtools.h"

namespace {

// Whether an en-passant capture onto sq can exist with `us` to move: sq lies on the
// rank a double step passes over, sq and the pawn's start square are empty, and the
// enemy pawn stands just beyond sq. Square 0, the "no square" value, never qualifies.
bool epCaptureCanExist(int sq, int us, uint64_t occupied, uint64_t enemyPawns) {
    const int step = forwardStep(us);
    return ROW(sq) == (us == WHITE ? RANK_6 : RANK_3) && (enemyPawns & squareMask[sq - step]) &&
           !(occupied & (squareMask[sq] | squareMask[sq + step]));
}

// Caps on the two counters: a FEN may carry any digits, a late move number would
// leave the history no room for the game itself (MAX_SETUP_PLY), and a clock this
// high is already a fifty-move draw.
constexpr int MAX_FIFTY = 255;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the digits at pos (at least one), saturating instead of overflowing.
bool readCounter(const std::string& s, std::size_t& pos, long long& value) {
    if (pos >= s.size() || !isDigit(s[pos])) return false;
    value = 0;
    while (pos < s.size() && isDigit(s[pos])) {
        if (value < 1000000000LL) value = value * 10 + (s[pos] - '0');
        ++pos;
    }
    return true;
}

int pieceCode(char c) {
    switch (c) {
        case 'p': case 'P': return PAWN;
        case 'n': case 'N': return KNIGHT;
        case 'b': case 'B': return BISHOP;
        case 'r': case 'R': return ROOK;
        case 'q': case 'Q': return QUEEN;
        case 'k': case 'K': return KING;
        default: return NO_PIECE;
    }
}

// The squares of colour c's men on bb, of one piece kind or (NO_PIECE) of all.
uint64_t menOf(const ByteBoard& bb, int c, int piece = NO_PIECE) {
    uint64_t m = 0;
    for (int sq = 0; sq < 64; ++sq)
        if (bb.getColor(sq) == c && (piece == NO_PIECE || bb.getPiece(sq) == piece)) m |= squareMask[sq];
    return m;
}

// The men of colour `by` that attack square k on bb (set-up only, so a walk over
// the squares).
uint64_t attackersOf(const ByteBoard& bb, int k, int by) {
    const uint64_t target = squareMask[k], occ = menOf(bb, BLACK) | menOf(bb, WHITE);
    uint64_t found = 0;
    for (int sq = 0; sq < 64; ++sq) {
        if (bb.getColor(sq) != by) continue;
        const int p = bb.getPiece(sq);
        const uint64_t m = squareMask[sq];
        const bool slides = (((p == ROOK || p == QUEEN) && (rookLines[k] & m)) ||
                             ((p == BISHOP || p == QUEEN) && (bishopLines[k] & m))) &&
                            !(betweenSquares[sq][k] & occ);
        if (slides || (p == PAWN && (pawnAttacksOf(by)[sq] & target)) ||
            (p == KNIGHT && (knightMoves[sq] & target)) || (p == KING && (kingMoves[sq] & target)))
            found |= m;
    }
    return found;
}

// Whether play can reach this placement with `stm` to move, as far as the
// generators rely on it: one king a side, the side not to move not in check
// (adjacent kings included), at most two checkers and never two on one line
// through the king. The evasion generator would go wrong on anything else.
bool positionReachable(const ByteBoard& bb, int stm) {
    const uint64_t wk = menOf(bb, WHITE, KING), bk = menOf(bb, BLACK, KING);
    if (popCount(wk) != 1 || popCount(bk) != 1) return false;
    const int ownKing = lsb(stm == WHITE ? wk : bk), otherKing = lsb(stm == WHITE ? bk : wk);
    if (attackersOf(bb, otherKing, stm)) return false;
    const uint64_t checkers = attackersOf(bb, ownKing, XSIDE(stm));
    if (popCount(checkers) > 2) return false;
    if (popCount(checkers) == 2) {
        // A pawn checks along a diagonal too; a knight along no line.
        const uint64_t lines = (rookLines[ownKing] | bishopLines[ownKing]) & ~squareMask[ownKing];
        const int c1 = lsb(checkers), c2 = msb(checkers);
        if ((lines & squareMask[c1]) && (lines & squareMask[c2]) && direction[c1][ownKing] == direction[c2][ownKing])
            return false;
    }
    return true;
}

}  // namespace

bool Board::canSwitchSide() const {
    ByteBoard bb;
    initByteBoardFromBitBoards(bb);
    return positionReachable(bb, side == WHITE ? BLACK : WHITE);
}

bool Board::parseFEN(std::string& fen, ByteBoard& bb, int& epSquare, int& halfMoveClock, int& castleBits,
                     int& plies, int& sideToMove) {
    std::string s = trim(fen);
    if (s.size() > 255) s.resize(255);
    std::size_t pos = 0;
    auto next = [&](char& c) {
        if (pos >= s.size()) return false;
        c = s[pos++];
        return true;
    };
    char c = 0;

    for (int row = 0; row < 8; ++row) {
        int col = 0;
        while (col < 8) {
            if (!next(c)) return false;
            if (int p = pieceCode(c)) {
                int colour = (c >= 'a') ? BLACK : WHITE;
                bb.set(squareAt(row, col), colour, p);
                ++col;
            } else if (c >= '1' && c <= '8') {
                col += c - '0';
                if (col > 8) return false;
            } else {
                return false;
            }
        }
        if (row < 7 && (!next(c) || c != '/')) return false;
    }

    if (!next(c) || c != ' ') return false;
    if (!next(c) || (c != 'w' && c != 'b')) return false;
    int stm = (c == 'w') ? WHITE : BLACK;
    if (!next(c) || c != ' ') return false;

    int cas = 0;
    if (!next(c)) return false;
    if (c != '-') {
        for (;;) {
            int bit;
            switch (c) {
                case 'K': bit = CASTLE_WHITE_SHORT; break;
                case 'Q': bit = CASTLE_WHITE_LONG; break;
                case 'k': bit = CASTLE_BLACK_SHORT; break;
                case 'q': bit = CASTLE_BLACK_LONG; break;
                default: return false;
            }
            if (cas & bit) return false;
            cas |= bit;
            if (pos >= s.size()) return false;
            if (s[pos] == ' ') break;
            next(c);
        }
    }

    if (!next(c) || c != ' ') return false;
    int epSq = 0;
    if (!next(c)) return false;
    if (c != '-') {
        if (c < 'a' || c > 'h') return false;
        char r;
        if (!next(r) || r < '1' || r > '8') return false;
        epSq = squareOf(c, r);
    }

    long long clock = 0, fullMove = 0;
    if (pos < s.size()) {
        if (s[pos++] != ' ') return false;
        if (!readCounter(s, pos, clock)) return false;
        if (!next(c) || c != ' ') return false;
        if (!readCounter(s, pos, fullMove)) return false;
    }

    // Everything above is as permissive as the notation; the generators are not.
    if (!positionReachable(bb, stm)) return false;
    // An en-passant square no double step can have left is no en-passant square.
    if (!epCaptureCanExist(epSq, stm, menOf(bb, BLACK) | menOf(bb, WHITE), menOf(bb, XSIDE(stm), PAWN))) epSq = 0;

    long long ply = fullMove > 0 ? fullMove - 1 : 0;
    epSquare = epSq;
    halfMoveClock = static_cast<int>(clock > MAX_FIFTY ? MAX_FIFTY : clock);
    castleBits = cas;
    plies = static_cast<int>(ply > MAX_SETUP_PLY ? MAX_SETUP_PLY : ply);
    sideToMove = stm;
    return true;
}

bool Board::setupFEN(std::string& fen) {
    fen = trim(fen);
    ByteBoard bb;
    int epSq = 0, clock = 0, cas = 0, plies = 0, stm = WHITE;
    if (!parseFEN(fen, bb, epSq, clock, cas, plies, stm)) return false;

    castle = cas;
    ep = epSq;
    fifty = clock;
    plyCount = plies;
    setupPly = plies;
    side = stm;
    wCastled = bCastled = 0;
    irreversibleCount = 0;
    // The history below this ply belongs to no game of this position.
    historyBase = plies;

    initKeysFromByteBoard(bb);

    tt->clear();
    ptt->clear();
    histHeuristic.reset();

    tout << "Setting up FEN position ... ";
    initBitBoardsFromByteBoard(bb);
    initStatsFromBitboards();
    tout << "OK." << std::endl;
    return true;
}

bool Board::loadFENFile(const std::string& name) {
    std::string path = GlobalGameOptions::getHandle()->fenDirectory + name;
    tout << "Opening " << path << " ... ";
    // Read-write on purpose: a file we may not write counts as not openable. Not
    // blocking, and only a regular file: a pipe would wait for ever, a device
    // such as /dev/zero never ends its line.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        tout << "Error!" << std::endl;
        return false;
    }
    tout << "OK." << std::endl;
    // Set-up reads no more than the first 255 characters of the line, so a long
    // comment after the position changes nothing. The line is read no further than
    // this bound, which leaves room for blanks before the position, and a file of
    // any size costs no more than the bound.
    constexpr std::size_t MAX_LINE = 4096;
    std::string line;
    bool tooLong = false;
    {
        __gnu_cxx::stdio_filebuf<char> file(fd, std::ios::in);  // closes fd
        std::istream in(&file);
        readLineAtMost(in, line, MAX_LINE, tooLong);
    }
    return setupFEN(line);
}

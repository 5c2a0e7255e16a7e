// Moves as text: coordinate notation and SAN.
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"

namespace {

// A square's file letter and rank digit. The low six bits alone count, so the square of
// a damaged word still prints as one of the board.
char fileLetter(int sq) { return char('a' + COL(sq)); }
char rankDigit(int sq) { return char('8' - ROW(sq & 63)); }
std::string squareText(int sq) { return {fileLetter(sq), rankDigit(sq)}; }

bool isFileLetter(char c) { return c >= 'a' && c <= 'h'; }
bool isRankDigit(char c) { return c >= '1' && c <= '8'; }
bool isSanPiece(char c) { return c == 'B' || c == 'K' || c == 'N' || c == 'P' || c == 'Q' || c == 'R'; }
bool isPromPieceLetter(char c) { return c == 'B' || c == 'N' || c == 'Q' || c == 'R'; }

int sanPieceCode(char c) {
    switch (c) {
        case 'P': return PAWN;
        case 'N': return KNIGHT;
        case 'B': return BISHOP;
        case 'R': return ROOK;
        case 'Q': return QUEEN;
        case 'K': return KING;
        default: return NO_PIECE;
    }
}

// Whether m goes from and to the king's squares of that castling (the flags are not read).
bool isCastling(const Move& m, int colour, bool kingSide) {
    const CastleSquares cs = castleSquares(colour, kingSide);
    return m.from() == cs.kingFrom && m.to() == cs.kingTo;
}

}  // namespace

std::string Move::toString() const {
    std::string s = squareText(from()) + squareText(to());
    if (isPromotion()) {
        switch (getPromPiece()) {
            case QUEEN: s += 'q'; break;
            case ROOK: s += 'r'; break;
            case KNIGHT: s += 'n'; break;
            case BISHOP: s += 'b'; break;
        }
    }
    return s;
}

std::ostream& operator<<(std::ostream& os, const Move& m) { return os << m.toString(); }

std::vector<Move> findMoves(const MoveStack& list, int fromTemplate, int to, int promPiece, bool fileKnown,
                            bool rankKnown) {
    int mask = fileKnown ? (rankKnown ? 255 : 7) : (rankKnown ? 56 : 0);
    std::vector<Move> found;
    for (int i = 0; i < list.count; ++i) {
        const Move& m = list.moves[i];
        if (m.to() != to) continue;
        if (((m.from() ^ fromTemplate) & mask) != 0) continue;
        if (promPiece != 0 && m.getPromPiece() != promPiece) continue;
        found.push_back(m);
    }
    return found;
}

std::string toSAN(const Move& m, Board* b) {
    if (m.isEmpty()) return "null";

    std::string text;
    bool king = m.getPiece() == KING;
    if (king && (isCastling(m, WHITE, true) || isCastling(m, BLACK, true))) {
        text = "O-O";
    } else if (king && (isCastling(m, WHITE, false) || isCastling(m, BLACK, false))) {
        text = "O-O-O";
    } else {
        static const char* const letters[] = {"?", "", "N", "B", "R", "Q", "K", "?"};
        std::string dest = ((m.isCapture() || m.isEpCapture()) ? "x" : "") + squareText(m.to());
        if (m.isPawnMove() && (m.isCapture() || m.isEpCapture())) {
            text = fileLetter(m.from()) + dest;
        } else {
            std::vector<Move> cands = findMoves(b->moveStacks[0], 0, m.to(), m.getPromPiece(), false, false);
            std::vector<Move> legal;
            for (const Move& c : cands) {
                if (c.getPiece() != m.getPiece()) continue;
                if (b->leavesKingSafe(c)) legal.push_back(c);
            }
            if (legal.empty()) return "ILLEGAL";
            std::string dis;
            if (legal.size() >= 2) {
                bool sameFile = false, sameRow = false;
                for (const Move& c : legal) {
                    if (c == m) continue;
                    if (COL(c.from()) == COL(m.from())) sameFile = true;
                    if (ROW(c.from()) == ROW(m.from())) sameRow = true;
                }
                if (sameFile) {
                    if (sameRow) dis += fileLetter(m.from());
                    dis += rankDigit(m.from());
                } else {
                    dis += fileLetter(m.from());
                }
            }
            text = letters[m.getPiece()] + dis + dest;
        }
        if (m.isPromotion()) {
            static const char promLetters[] = {'?', '?', 'N', 'B', 'R', 'Q'};
            text += '=';
            text += promLetters[m.getPromPiece()];
        }
    }

    b->makemove(m);
    if (!b->positionLegal()) {
        b->takebackmove();
        return "ILLEGAL (CHECKED)";
    }
    int toMove = b->sideToMove();
    if (b->kingAttacked(toMove)) {
        b->gen(1, true);
        const MoveStack& replies = b->moveStacks[1];
        bool escape = false;
        for (int i = 0; i < replies.count && !escape; ++i) escape = b->leavesKingSafe(replies.moves[i]);
        text += escape ? '+' : '#';
    }
    b->takebackmove();
    return text;
}

namespace {

// What a SAN text names: the piece, its target, what it tells of the from square and
// the promotion piece (0 when none is given).
struct SanParts {
    int piece = NO_PIECE;
    int to = 0;
    int fromTemplate = 0;
    bool fileKnown = false, rankKnown = false;
    int promPiece = 0;
};

// Takes the marks off the text, writes castling as the king's move and puts P before
// a pawn move, for readSan. False for a syntax error.
bool stripSan(std::string& san, bool white) {
    if (san.size() <= 1) return false;
    for (int i = 0; i < 2; ++i) {
        if (!san.empty() && (san.back() == '?' || san.back() == '!')) san.pop_back();
    }
    if (!san.empty() && san[0] == 'O') {
        if (san.compare(0, 5, "O-O-O") == 0) {
            san.replace(0, 5, white ? "Kc1" : "Kc8");
        } else if (san.compare(0, 3, "O-O") == 0) {
            san.replace(0, 3, white ? "Kg1" : "Kg8");
        } else {
            return false;
        }
    }
    if (!san.empty() && isFileLetter(san[0])) san.insert(0, "P");

    if (!san.empty() && san.back() == '+') {
        san.pop_back();
    } else if (!san.empty() && san.back() == '#') {
        san.pop_back();
    }
    return san.size() > 2;
}

// Reads a stripped text from the back: promotion, target square, then from the front
// the piece letter and what is given of the from square. False for a syntax error.
bool readSan(std::string san, SanParts& parts) {
    if (isPromPieceLetter(san.back())) {
        parts.promPiece = sanPieceCode(san.back());
        if (san[san.size() - 2] != '=') return false;
        san.resize(san.size() - 2);
        if (san.size() <= 2) return false;
    }

    char tf = san[san.size() - 2], tr = san[san.size() - 1];
    if (!isFileLetter(tf) || !isRankDigit(tr)) return false;
    parts.to = squareOf(tf, tr);
    san.resize(san.size() - 2);

    if (!isSanPiece(san[0])) return false;
    parts.piece = sanPieceCode(san[0]);
    san.erase(0, 1);

    // An unknown file or rank counts as a8's, 0 in the template; findMoves masks it out.
    std::size_t pos = 0;
    char file = 'a', rank = '8';
    if (pos < san.size() && isFileLetter(san[pos])) {
        parts.fileKnown = true;
        file = san[pos++];
    }
    if (pos < san.size() && isRankDigit(san[pos])) {
        parts.rankKnown = true;
        rank = san[pos++];
    }
    parts.fromTemplate = squareOf(file, rank);
    if (pos < san.size() && san[pos] == 'x') ++pos;
    return pos == san.size();
}

// The one legal move of the ply-0 list that fits the parts, with its code.
Move resolveSan(const SanParts& parts, int& code, Board* b) {
    const Move none(0);
    std::vector<Move> cands = findMoves(b->moveStacks[0], parts.fromTemplate, parts.to, parts.promPiece,
                                        parts.fileKnown, parts.rankKnown);
    std::vector<Move> samePiece;
    for (const Move& c : cands) {
        if (c.getPiece() == parts.piece) samePiece.push_back(c);
    }
    code = SAN_NO_SUCH_MOVE;
    if (samePiece.empty()) return none;
    std::vector<Move> legal;
    for (const Move& c : samePiece) {
        if (b->leavesKingSafe(c)) legal.push_back(c);
    }
    if (legal.size() >= 2) {
        code = SAN_AMBIGUOUS;
        return none;
    }
    if (legal.empty()) return none;
    code = SAN_FOUND;
    return legal[0];
}

}  // namespace

Move sanToMove(std::string san, int& code, Board* b) {
    code = SAN_SYNTAX_ERROR;
    SanParts parts;
    if (!stripSan(san, b->sideToMove() == WHITE) || !readSan(std::move(san), parts)) return Move(0);
    return resolveSan(parts, code, b);
}

// Moves as text: coordinate notation and SAN.
#include <string>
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

Move sanToMove(std::string san, int& code, Board* b) {
    Move result(0);
    code = SAN_SYNTAX_ERROR;
    if (san.size() <= 1) return result;

    for (int i = 0; i < 2; ++i) {
        if (!san.empty() && (san.back() == '?' || san.back() == '!')) san.pop_back();
    }

    bool white = b->sideToMove() == WHITE;
    if (!san.empty() && san[0] == 'O') {
        if (san.compare(0, 5, "O-O-O") == 0) {
            san.replace(0, 5, white ? "Kc1" : "Kc8");
        } else if (san.compare(0, 3, "O-O") == 0) {
            san.replace(0, 3, white ? "Kg1" : "Kg8");
        } else {
            return result;
        }
    }
    if (!san.empty() && isFileLetter(san[0])) san.insert(0, "P");

    if (!san.empty() && san.back() == '+') {
        san.pop_back();
    } else if (!san.empty() && san.back() == '#') {
        san.pop_back();
    }
    if (san.size() <= 2) return result;

    int promPiece = 0;
    if (isPromPieceLetter(san.back())) {
        promPiece = sanPieceCode(san.back());
        if (san[san.size() - 2] != '=') return result;
        san.resize(san.size() - 2);
        if (san.size() <= 2) return result;
    }

    char tf = san[san.size() - 2], tr = san[san.size() - 1];
    if (!isFileLetter(tf) || !isRankDigit(tr)) return result;
    int to = squareOf(tf, tr);
    san.resize(san.size() - 2);

    if (!isSanPiece(san[0])) return result;
    int piece = sanPieceCode(san[0]);
    san.erase(0, 1);

    // An unknown file or rank counts as a8's, 0 in the template; findMoves masks it out.
    std::size_t pos = 0;
    bool fileKnown = false, rankKnown = false;
    char file = 'a', rank = '8';
    if (pos < san.size() && isFileLetter(san[pos])) {
        fileKnown = true;
        file = san[pos++];
    }
    if (pos < san.size() && isRankDigit(san[pos])) {
        rankKnown = true;
        rank = san[pos++];
    }
    const int fromTemplate = squareOf(file, rank);
    if (pos < san.size() && san[pos] == 'x') ++pos;
    if (pos != san.size()) return result;

    std::vector<Move> cands = findMoves(b->moveStacks[0], fromTemplate, to, promPiece, fileKnown, rankKnown);
    std::vector<Move> samePiece;
    for (const Move& c : cands) {
        if (c.getPiece() == piece) samePiece.push_back(c);
    }
    code = SAN_NO_SUCH_MOVE;
    if (samePiece.empty()) return result;
    std::vector<Move> legal;
    for (const Move& c : samePiece) {
        if (b->leavesKingSafe(c)) legal.push_back(c);
    }
    if (legal.size() >= 2) {
        code = SAN_AMBIGUOUS;
        return result;
    }
    if (legal.empty()) return result;
    code = SAN_FOUND;
    return legal[0];
}

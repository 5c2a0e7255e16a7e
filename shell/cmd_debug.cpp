// Developer commands: dd, perft and create_kedb.
#include <iostream>
#include <iterator>

#include "board/board.h"
#include "search/kedb.h"
#include "search/search.h"
#include "shell/commands.h"
#include "shell/console.h"
#include "shell/stringtools.h"

namespace {

constexpr int DEFAULT_PERFT_DEPTH = 3;

// Prints each move of a freshly generated ply-0 list with its SAN, whether the position it leads
// to is in the book (and that entry's count), its ordering score, a killer mark and, for captures,
// the static exchange value.
void listMoves(Board* b, Book& book) {
    b->gen(0, true);
    MoveStack& list = b->moveStacks[0];
    std::cout << "MOVES" << std::endl;
    for (int i = 0; i < list.count; ++i) {
        const Move m = list.moves[i];
        std::cout << m << "  " << toSAN(m, b);
        // The book is keyed by the position after the move, so the move is made before the key is
        // built and taken back before the next one; each move is therefore looked up from the same
        // starting position.
        b->makemove(m);
        BookRecord key(b->get_z1_hash(), b->get_z2_hash(), b->sideToMove());
        const bool inBook = book.lookup(key);
        b->takebackmove();
        if (inBook)
            std::cout << " [BOOK: " << key.get_count() << "]";
        else
            std::cout << "       ";
        // The score sits at the same index as the move in the list that gen filled.
        std::cout << " SCORE=" << list.score[i];
        if (list.killer1 == m || list.killer2 == m) std::cout << " [KILLER]";
        if (m.isCapture()) std::cout << "  -> see_val = " << b->see(m);
        std::cout << std::endl;
    }
}

// Both killer slots are printed for every ply from 0 up to MAX_PLY - 1, whether or not a search
// has reached that ply.
void listKillers(Board* b) {
    for (int ply = 0; ply < MAX_PLY; ++ply)
        std::cout << ply << ") " << b->moveStacks[ply].killer1 << "  " << b->moveStacks[ply].killer2 << std::endl;
}

void hashStatistics(Board* b) {
    Hash* tt = b->getTT();
    PHash* ptt = b->getPTT();
    tout << "TT-STATISTIC" << std::endl << std::endl;
    tout << "INSERT->FREE     : " << tt->insertStats[0] << std::endl;
    tout << "INSERT->DEPTH >= : " << tt->insertStats[1] << std::endl;
    tout << "INSERT->AGE   >= : " << tt->insertStats[2] << std::endl;
    tout << "INSERT->UNSAFE   : " << tt->insertStats[3] << std::endl;
    tout << "INSERT->FAILED   : " << tt->insertStats[4] << std::endl;
    tout << std::endl;
    // The rehash limit and the number of found-counters are separate sizes, so the loop is capped
    // at the smaller one: with a limit of 8 and 4 counters, only FOUND [0] to [3] are printed and
    // the array is never read past its end.
    int run = tt->getMaxRehash();
    const int counters = static_cast<int>(std::size(tt->found));
    if (run > counters) run = counters;
    for (int i = 0; i < run; ++i) tout << "FOUND [" << i << "] : " << tt->found[i] << std::endl;
    tout << std::endl << "PAWN TT STATISTIC" << std::endl << std::endl;
    tout << "NUMBER OF INSERTS: " << ptt->inserts << std::endl;
    tout << "FOUND            : " << ptt->found << std::endl;
    tout << "NOT FOUND        : " << ptt->notFound << std::endl;
    tout << std::endl;
}

void listEvasions(Board* b) {
    // Prints nothing unless White is to move and White's king is attacked.
    if (b->side != WHITE || !b->kingAttacked(WHITE)) return;
    // Evasions replace the ply-0 list, which is the list "m" searches with findMove.
    b->genKingEvasions(0);
    const char* rule = "------------------------------------------------------";
    MoveStack& list = b->moveStacks[0];
    std::cout << rule << std::endl << "MOVES" << std::endl;
    for (int i = 0; i < list.count; ++i) {
        const Move m = list.moves[i];
        std::cout << m << " " << "PIECE: " << m.getPiece() << " " << "CAP_PIECE: " << m.getCapturedPiece() << " "
                  << "PROM_PIECE: " << m.getPromPiece() << " ";
        if (m.isCapture()) std::cout << "CAP ";
        if (m.isCastleMove()) std::cout << "CSTL ";
        if (m.isEpCapture()) std::cout << "EP_CAP ";
        if (m.isPawn2Squares()) std::cout << "2SQUA ";
        if (m.isPawnMove()) std::cout << "PAWN ";
        if (m.isPromotion()) std::cout << "PROM ";
        std::cout << std::endl;
    }
    std::cout << rule << std::endl;
}

}  // namespace

// ---- dd ----
Controller::CmdDebugCommand::CmdDebugCommand() { names.push_back("dd"); }
// Each bracketed letter is the case of the switch in execute that it selects.
const char* Controller::CmdDebugCommand::describtion() {
    return "Debug [b]itBoards | [m]oves | [S]witch side | [e]valuate | m[i]nimax | [h]ash-info | [k]iller | [K]ing "
           "evasions";
}
void Controller::CmdDebugCommand::execute(std::string& args) {
    // Only the first character is used and the rest of the argument is ignored; letters are
    // case-sensitive ('k' and 'K' differ), and an unknown letter does nothing.
    if (args.empty()) return;
    Board* b = owner->board;
    switch (args[0]) {
        case 'b': b->dumpAllBitBoards(); break;
        case 'm': listMoves(b, owner->book); break;
        case 'S': owner->switchSide(); break;
        case 'k': listKillers(b); break;
        case 'e': ddEvalCommand(owner); break;
        case 'i': ddInstantMove(owner); break;
        case 'h': hashStatistics(b); break;
        case 'K': listEvasions(b); break;
        default: break;
    }
}

// ---- perft ----
Controller::CmdPerft::CmdPerft() { names.push_back("perft"); }
const char* Controller::CmdPerft::describtion() { return "perft <d>: run perft with depth d."; }
void Controller::CmdPerft::execute(std::string& args) {
    // Without an argument the depth is 3; the range check below then keeps it within 0 to MAX_PLY
    // - 1.
    int depth = args.empty() ? DEFAULT_PERFT_DEPTH : readInt(args);
    // One move list per ply: deeper trees would run off their end, and a
    // negative depth would never reach the leaves.
    if (depth < 0 || depth >= MAX_PLY) throw BadCmdException("Illegal value for depth.", BAD_SYNTAX);
    owner->search->run_perft(depth);
}

// ---- create_kedb ----
Controller::CmdCreateKEDB::CmdCreateKEDB() { names.push_back("create_kedb"); }
const char* Controller::CmdCreateKEDB::describtion() { return "Create Knowledgeable Engame Database."; }
void Controller::CmdCreateKEDB::execute(std::string&) {
    // Refused before the table the engine plays with is built anew: by the name,
    // then by the file opened, which is emptied only when the table is written.
    const std::string what = std::string("endgame database '") + KEDB::FILE_NAME + "'";
    refuseWritingOverWhatIsUsed(KEDB::FILE_NAME, what);
    OutFile out;
    // The opened file is checked against held files only when the open succeeded; both checks run
    // before create_kpk_db is called.
    if (out.openKept(KEDB::FILE_NAME, WriteMode::Truncate)) refuseOpenedOverHeld(out, what);
    // A file that did not open is tried again by the writer, which says why it fails.
    KEDB::getHandle()->create_kpk_db(KEDB::FILE_NAME, &out);
    // The generator leaves its last scratch position with matching keys and
    // history base; the move list and the status follow it here.
    owner->followBoard();
}

// Game commands: quit, new, d, m, M, undo, setboard/sb, info.
#include <iostream>

#include "board/board.h"
#include "shell/basic_stuff.h"
#include "shell/commands.h"
#include "shell/console.h"
#include "shell/options.h"

namespace {

// Plays a validated move for the console; the ply-0 list and status follow it.
void playMove(Controller* owner, const Move& m) {
    Board* b = owner->board;
    // The history is fixed in size: a game may not grow past it.
    if (b->gameFull()) throw BadCmdException(GAME_FULL_MESSAGE, ILLEGAL_MOVE);
    // The move is made first because legality is judged on the resulting position. A move that
    // leaves the king in check is taken back before the throw, so the board is as before and
    // followMove is not reached.
    b->makemove(m);
    if (!b->positionLegal()) {
        b->takebackmove();
        throw BadCmdException("Illegal move -- would be check!", ILLEGAL_MOVE);
    }
    owner->followMove();
}

}  // namespace

// ---- quit ----
Controller::CmdQuit::CmdQuit() { names.push_back("quit"); }
const char* Controller::CmdQuit::describtion() { return "Quit DRAL."; }
// Only the status flags change here; nothing else is torn down.
void Controller::CmdQuit::execute(std::string&) { owner->status = GAMOV | CNCLD; }

// ---- new ----
Controller::CmdNewGame::CmdNewGame() { names.push_back("new"); }
const char* Controller::CmdNewGame::describtion() { return "Start a new game"; }
void Controller::CmdNewGame::execute(std::string&) {
    // The order matters: the remembered position is forgotten and the board reset before gen
    // refills the ply-0 list, which "m" later searches. Without that gen, findMove would see the
    // old game's list.
    owner->status = WAIT_MV | WTM;
    owner->forgetPosition();
    owner->board->initialize();
    owner->board->gen(0, true);
    owner->startClock();
}

// ---- d, dump ----
Controller::CmdDump::CmdDump() {
    // Both names map to this one command object.
    names.push_back("d");
    names.push_back("dump");
}
const char* Controller::CmdDump::describtion() { return "Dump the board to stdout."; }
void Controller::CmdDump::execute(std::string&) { owner->board->dump(); }

// ---- m ----
Controller::CmdMove::CmdMove() { names.push_back("m"); }
const char* Controller::CmdMove::describtion() { return "Make Move m <LDLD[P]>.    L=a..h, D=1..8, P=bnrq"; }
void Controller::CmdMove::execute(std::string& args) {
    // Input shorter than 4 characters is refused. The fifth character is read only when the input
    // is exactly 5 long, so "e7e8qx" gets no promotion letter and falls back to a queen.
    if (args.size() < 4) throw BadCmdException("Illegal syntax", BAD_SYNTAX);
    // Squares are computed, not checked letter by letter: only the value range counts.
    int from = static_cast<uint8_t>(squareOf(args[0], args[1]));
    int to = static_cast<uint8_t>(squareOf(args[2], args[3]));
    if (from >= 64 || to >= 64) throw BadCmdException("Illegal syntax", BAD_SYNTAX);
    int prom = NO_PIECE;
    if (args.size() == 5) {
        switch (args[4]) {
            case 'b': case 'B': prom = BISHOP; break;
            case 'n': case 'N': prom = KNIGHT; break;
            case 'r': case 'R': prom = ROOK; break;
            case 'q': case 'Q': prom = QUEEN; break;
            default: break;
        }
    }
    // A promotion without a (known) letter is a queen.
    if (prom == NO_PIECE) prom = QUEEN;
    // Only moves in the ply-0 list can be found, so the list has to match the board; a move that
    // is not found comes back empty and is reported as illegal.
    Move m = findMove(owner->board->moveStacks[0], from, to, prom);
    if (m.isEmpty()) throw BadCmdException("Illegal move.", ILLEGAL_MOVE);
    playMove(owner, m);
}

// ---- M ----
Controller::CmdSanMove::CmdSanMove() { names.push_back("M"); }
const char* Controller::CmdSanMove::describtion() { return "Make move using SAN."; }
void Controller::CmdSanMove::execute(std::string& args) {
    // sanToMove reports through code; any result other than SAN_FOUND counts as a syntax error,
    // and a move it does return is still checked for check by playMove.
    int code = SAN_FOUND;
    Move m = sanToMove(args, code, owner->board);
    if (code != SAN_FOUND) throw BadCmdException("Illegal syntax", BAD_SYNTAX);
    playMove(owner, m);
}

// ---- undo ----
Controller::CmdTakeback::CmdTakeback() { names.push_back("undo"); }
const char* Controller::CmdTakeback::describtion() { return "Take back one move."; }
void Controller::CmdTakeback::execute(std::string&) {
    owner->takeBack();
}

// ---- setboard, sb ----
Controller::CmdLoadFEN::CmdLoadFEN() {
    names.push_back("setboard");
    names.push_back("sb");
}
const char* Controller::CmdLoadFEN::describtion() { return "Load position in FEN format. [HELP]"; }
const char* Controller::CmdLoadFEN::details() {
    return "- sb \"<file_name>\"|<FEN_string>\n"
           "- with file_name : name of a file containing a FEN string\n"
           "-      FEN_string: legal FEN string like 8/8/4Pk2/8/1K1N4/2N2b2/8/8 w - - 0 1\n";
}
void Controller::CmdLoadFEN::execute(std::string& args) {
    Board* b = owner->board;
    // setupTaken is cleared first and set again only at the very end, so a failed load leaves it
    // false.
    owner->setupTaken = false;
    owner->forgetPosition();
    bool ok;
    // Anything not starting with a quote is passed as a FEN string, including empty arguments.
    if (args.empty() || args[0] != '"') {
        ok = b->setupFEN(args);
    } else if (args.size() < 2) {
        ok = false;  // a lone quote names no file at all
    } else {
        // The first and last characters are dropped, so "\"a.fen\"" names a.fen. The file check
        // uses the full path under fenDirectory, while loadFENFile receives just the name.
        const std::string name = args.substr(1, args.size() - 2);
        refuseReadingWhatIsWritten(GlobalGameOptions::getHandle()->fenDirectory + name, "FEN file");
        ok = b->loadFENFile(name);
    }
    // A failed load prints a message instead of throwing and skips followBoard and startClock.
    if (!ok) {
        tout << FEN_ERROR_MESSAGE << std::endl;
        return;
    }
    owner->followBoard();
    owner->startClock();
    owner->setupTaken = true;
}

// ---- info ----
Controller::CmdInfo::CmdInfo() { names.push_back("info"); }
const char* Controller::CmdInfo::describtion() { return "Show info about dral."; }
void Controller::CmdInfo::execute(std::string&) {
    const char* rule = "----------------------------------------------------------";
    Board* b = owner->board;
    tout << std::endl;
    tout << rule << std::endl;
    tout << "-                     d r a l" << std::endl;
    tout << "-" << std::endl;
    tout << "- Chess program by Hobrin" << std::endl;
    tout << "-" << std::endl;
    tout << "- VERSION               : " << DRAL_VERSION << std::endl;
    // __TIME__ and __DATE__ are fixed when this file is compiled.
    tout << "- COMPILED              : " << __TIME__ << ", " << __DATE__ << std::endl;
    tout << "- USING HASHTABLE       : YES" << std::endl;
    // Integer division truncates: 1,572,864 gives 1536, and anything under 1024 shows 0.
    tout << "- HASHSIZE (KByte)      : " << b->getTT()->getSize() / 1024 << std::endl;
    tout << "- HASHSIZE - MAXENTRIES : " << b->getTT()->getMaxEntries() << std::endl;
    tout << "- USING PAWNHASH        : YES" << std::endl;
    tout << "- PHASHSIZE (KByte)     : " << b->getPTT()->getSize() / 1024 << std::endl;
    tout << "- PHASHSIZE - MAXENTRIES: " << b->getPTT()->getMaxEntries() << std::endl;
    tout << "- MMX - OPTIMIZATIONS   : NO" << std::endl;
    tout << "- MSB-LSB WITH ASM      : YES" << std::endl;
    tout << rule << std::endl;
    tout << std::endl;
}

// The PGN commands: PGN, PGNnext, PGNscan and the game stepper pgn.
#include <iostream>

#include "board/board.h"
#include "shell/commands.h"
#include "shell/console.h"
#include "shell/controller.h"
#include "shell/options.h"
#include "shell/pgnparse.h"

namespace {

std::string pgnPath(const std::string& name) { return GlobalGameOptions::getHandle()->pgnDirectory + name; }

const char* const ERROR_LOG = "error.log";

// Starts reading the database afresh: its first game onto the Board, the error log anew.
// The log is emptied first, so it cannot be the database; nor can the engine's own log,
// nor is the error log emptied when it is another file the engine writes or reads. True
// once the file is open to read, also when its first game then fails.
void openDatabase(PGNParser* pgn, const std::string& path, const char* command, bool* opened = nullptr) {
    const std::string logWhat = std::string("error log '") + ERROR_LOG + "'";
    refuseReadingWhatIsWritten(path, "PGN file", {ERROR_LOG}, command);
    refuseWritingOverWhatIsUsed(ERROR_LOG, logWhat, {}, "", &pgn->errorLogFile());
    // The names may lead to these files only once they are open (/proc/self/fd/N).
    pgn->create(ERROR_LOG, [&](OutFile& log) { refuseOpenedOverHeld(log, logWhat); });
    pgn->openPGNFile(path.c_str(), [&] {
        FileId games, log;
        if (!pgn->inputFileId(games)) return;
        std::vector<HeldFile> own;
        if (pgn->errorLogFile().fileId(log)) own.push_back({ERROR_LOG, log});
        refuseReadingHeld(games, "PGN file", own, command, {&pgn->errorLogFile()});
        if (opened) *opened = true;
    });
}

void requireOpen(Controller* c) {
    if (!c->pgnOpen) throw BadCmdException("No PGN-File open.", PGN_OR_BOOK);
}

}  // namespace

// ---- PGN ----
class Controller::CmdOpenPGNDatabase : public Controller::Command {
public:
    CmdOpenPGNDatabase() { names.push_back("PGN"); }
    const char* describtion() override { return "PGN <filename> - opens a PGN database file."; }
    void execute(std::string& args) override {
        const std::string path = pgnPath(args);
        PGNParser* pgn = PGNParser::getHandle();
        bool opened = false;
        try {
            readGames(owner, [&] { openDatabase(pgn, path, "PGN", &opened); });
        } catch (const BadCmdException&) {
            // An error inside the first game: the next PGNnext reads the second.
            if (opened) owner->pgnOpen = true;
            throw;
        }
        owner->pgnOpen = true;
    }
};

// ---- PGNnext ----
class Controller::CmdNextGameFromPGNDB : public Controller::Command {
public:
    CmdNextGameFromPGNDB() { names.push_back("PGNnext"); }
    const char* describtion() override { return "Gets the next game from an opened PGN database file."; }
    void execute(std::string&) override {
        requireOpen(owner);
        PGNParser* pgn = PGNParser::getHandle();
        readGames(owner, [&] { pgn->nextGame(); });
    }
};

// ---- PGNscan ----
class Controller::CmdScanPGNDatabase : public Controller::Command {
public:
    CmdScanPGNDatabase() { names.push_back("PGNscan"); }
    const char* describtion() override { return "Scan syntax of complete database."; }
    void execute(std::string& args) override {
        const std::string path = pgnPath(args);
        PGNParser* pgn = PGNParser::getHandle();
        int count = 0;
        readGames(owner, [&] {
            openDatabase(pgn, path, "PGNscan");
            count = 1;
            while (!pgn->end_of_pgn_db()) {
                ++count;
                pgn->nextGame();
            }
        });
        owner->pgnOpen = true;
        tout << "======================================" << std::endl;
        tout << "TOTAL GAMES READ: " << count << std::endl;
    }
};

// ---- pgn ----
class Controller::CmdPGNMove : public Controller::Command {
public:
    CmdPGNMove() { names.push_back("pgn"); }
    const char* describtion() override { return "pgn + | - | [n]ew | #"; }
    void execute(std::string& args) override {
        requireOpen(owner);
        if (args.empty()) return;
        Controller* c = owner;
        Board* b = c->board;
        PGNParser* pgn = PGNParser::getHandle();
        const std::vector<Move>& moves = pgn->getMoveList();
        const int n = static_cast<int>(moves.size());
        switch (args[0]) {
            case '+': {
                if (c->pgnMoveIndex >= 0 && c->pgnMoveIndex < n && !b->gameFull() &&
                    b->makeSaveMove(moves[c->pgnMoveIndex]))
                    ++c->pgnMoveIndex;
                c->followMove();
                break;
            }
            case '-': {
                const int i = c->pgnMoveIndex;
                const int ply = b->getTotalHPly();
                // Only the game's own previous move is taken back.
                if (i > 0 && i <= n && ply > b->historyBase &&
                    b->history.entries[ply - 1].move.word == moves[i - 1].word) {
                    b->takebackmove();
                    --c->pgnMoveIndex;
                    c->followMove();
                }
                break;
            }
            case 'n': {
                setUpGameStart(b, pgn->getTagList());
                c->followBoard();
                c->pgnMoveIndex = 0;
                break;
            }
            case '#': {
                setUpGameStart(b, pgn->getTagList());
                b->gen(0, true);
                c->status = WAIT_MV | WTM;
                int played = 0;
                for (const Move& mv : moves) {
                    tout << b->getTotalHPly() << ", " << b->getFifty() << ": " << mv << "  ";
                    c->updateStatus();
                    c->dumpGameStatus();
                    tout << std::endl;
                    if (b->gameFull() || !b->makeSaveMove(mv)) break;
                    b->gen(0, true);
                    ++played;
                }
                tout << std::endl;
                c->pgnMoveIndex = played;
                break;
            }
            default: break;
        }
    }
};

void registerPgnCommands(Controller* controller) {
    controller->registerCommands({new Controller::CmdOpenPGNDatabase(), new Controller::CmdNextGameFromPGNDB(),
                                  new Controller::CmdScanPGNDatabase(), new Controller::CmdPGNMove()});
}

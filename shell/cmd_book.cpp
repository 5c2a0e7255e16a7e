// The opening book commands (createbook, loadbook) and the book move draw.
#include <iostream>
#include <vector>

#include "board/board.h"
#include "shell/book.h"
#include "shell/commands.h"
#include "shell/console.h"
#include "shell/controller.h"
#include "shell/options.h"
#include "shell/pgnparse.h"
#include "shell/stringtools.h"

Move Controller::randomBookMove() {
    std::vector<Move> candidates;
    std::vector<int> weights;
    MoveStack& list = board->moveStacks[0];
    // Room for every move first: no allocation may fail while a move is made.
    candidates.reserve(list.count);
    weights.reserve(list.count);
    for (int i = 0; i < list.count; ++i) {
        const Move m = list.moves[i];
        board->whileLegalMoveMade(m, [&] {
            BookRecord key(board->get_z1_hash(), board->get_z2_hash(), board->sideToMove());
            if (book.lookup(key)) {
                candidates.push_back(m);
                weights.push_back(key.get_count());
            }
        });
    }
    if (candidates.empty()) return Move(0);
    const int pick = pickWeighted(weights, bookRandom());
    if (pick < 0) {
        tout << "ERROR IN randomBookMove (controller)!" << std::endl;
        return Move(0);
    }
    return candidates[pick];
}

// ---- loadbook ----
class Controller::CmdLoadBook : public Controller::Command {
public:
    CmdLoadBook() { names.push_back("loadbook"); }
    const char* describtion() override { return "Load opening book: loadbook <bookfile>|off."; }
    void execute(std::string& args) override {
        if (args == "off") {
            owner->useBook = false;
            // Nothing reads it until a book is loaded again, which opens it anew.
            owner->book.close();
            return;
        }
        const std::string path = GlobalGameOptions::getHandle()->bookDirectory + args;
        // The book is read at every move: a file that grows meanwhile is no book.
        refuseReadingWhatIsWritten(path, "book");
        owner->openBook(path, tout);
    }
};

// ---- createbook ----
class Controller::CmdCreateBook : public Controller::Command {
public:
    CmdCreateBook() { names.push_back("createbook"); }
    const char* describtion() override { return "Create opening book from pgn file. [HELP]"; }
    const char* details() override {
        return "- createbook <pgnfile> <bookfile> <depth>\n"
               "- with pgnfile : filename of a valid PGN file, for example openings.pgn\n"
               "-      bookfile: filename for the resulting dral-book, for example openings.bin\n"
               "-      depths  : truncate booklines to <depths> moves.\n";
    }
    void execute(std::string& args) override {
        GlobalGameOptions* opt = GlobalGameOptions::getHandle();
        std::string pgnName, rest, bookName, depthText;
        splitCommandLine(args, pgnName, rest);
        splitCommandLine(rest, bookName, depthText);
        if (depthText.empty()) throw BadCmdException("Not enough parameters.", BAD_SYNTAX);
        const std::string pgnPath = opt->pgnDirectory + pgnName;
        const std::string bookPath = opt->bookDirectory + bookName;
        const long long depth = readLong(depthText);
        if (depth <= 0) throw BadCmdException("depth not in range.", BAD_SYNTAX);
        // A book that cannot be written is refused before any game is read, so the
        // Board and the reader stay as they were.
        if (!bookFileWritable(bookPath)) {
            tout << "ERROR: Could not create bookfile.";
            return;
        }
        // The book is written over the games it was made from, and a log grows as it is read;
        // nor may the book be written over a log or a file the engine reads.
        refuseReadingWhatIsWritten(pgnPath, "PGN file", {bookPath}, "createbook");
        refuseWritingOverWhatIsUsed(bookPath, "book file");
        // The name may lead to a file only once it is opened (/proc/self/fd/N), or to
        // none: the book is opened and judged first, and emptied only when written.
        OutFile book;
        if (!openBookFile(bookPath, book)) {
            tout << "ERROR: Could not create bookfile.";
            return;
        }
        refuseOpenedOverHeld(book, "book file");
        std::vector<BookRecord> records;
        int games = 0, positions = 0;
        try {
            FileId bookFile;
            book.fileId(bookFile);
            readAllGames(pgnPath, {bookPath, bookFile}, book, depth, records, games, positions);
        } catch (...) {
            // Nothing is left of a book the open made; one that was there keeps its text.
            book.discard();
            throw;
        }
        if (createBook(bookPath, records, book)) {
            tout << "Creating opening book " << bookPath << " succesful." << std::endl;
            tout << "NUMBER OF GAMES       : " << games << std::endl;
            tout << "NUMBER OF POSITIONS   : " << positions << std::endl;
            tout << std::endl;
        } else {
            tout << "ERROR: Could not create bookfile.";
        }
    }

private:
    // Reads every game of the file, judged once open against the book, and collects
    // its positions; the first bad game ends it with its error.
    void readAllGames(const std::string& pgnPath, const HeldFile& book, const OutFile& bookOut, long long depth,
                      std::vector<BookRecord>& records, int& games, int& positions) {
        PGNParser* pgn = PGNParser::getHandle();
        Board* b = owner->board;
        const auto judge = [&] {
            FileId input;
            if (pgn->inputFileId(input)) refuseReadingHeld(input, "PGN file", {book}, "createbook", {&bookOut});
        };
        try {
            pgn->create();
            readGames(owner, [&] { pgn->openPGNFile(pgnPath.c_str(), judge); });
            for (;;) {
                ++games;
                collectGame(pgn, games, depth, records, positions);
                if (pgn->end_of_pgn_db()) break;
                readGames(owner, [&] { pgn->nextGame(); });
            }
        } catch (const ParseErrorException& e) {
            b->gen(0, true);
            throw BadCmdException(e.what(), PGN_OR_BOOK);
        }
        owner->pgnOpen = true;
        b->gen(0, true);
    }

    // Replays the first depth half-moves of the game just read and records the
    // positions the winner (either side in a draw) reached.
    void collectGame(PGNParser* pgn, int games, long long depth, std::vector<BookRecord>& records, int& positions) {
        Board* b = owner->board;
        const std::map<std::string, std::string>& tags = pgn->getTagList();
        if (!setUpGameStart(b, tags)) throw ParseErrorException("FEN tag not recognized.", PGN_GRAMMAR);
        tout << "GAME : " << games << "   ";
        auto tag = tags.find("White");
        if (tag != tags.end()) tout << tag->second;
        tag = tags.find("Black");
        if (tag != tags.end()) tout << " " << tag->second;
        tag = tags.find("Result");
        if (tag != tags.end()) tout << " " << tag->second;
        tout << std::endl;

        b->gen(0, true);
        owner->pgnMoveIndex = 0;
        const std::vector<Move>& moves = pgn->getMoveList();
        const int result = pgn->getGameResult();
        for (std::size_t i = 0; i < moves.size() && static_cast<long long>(i) < depth; ++i) {
            tout << " " << moves[i].toString();
            if (b->gameFull()) throw ParseErrorException(GAME_FULL_MESSAGE, PGN_MOVE);
            b->makemove(moves[i]);
            if (!b->positionLegal()) {
                b->takebackmove();
                tout << "FEHLER in controller" << std::endl;
                throw ParseErrorException("Illegal move in game: the mover is left in check.", PGN_MOVE);
            }
            ++owner->pgnMoveIndex;
            const int toMove = b->sideToMove();
            const bool record = result == DRAWN || (result == WHITE_WON && toMove == BLACK) ||
                                (result == BLACK_WON && toMove == WHITE);
            if (record) {
                ++positions;
                records.emplace_back(b->get_z1_hash(), b->get_z2_hash(), toMove);
                tout << "[+]";
            }
        }
        tout << std::endl;
    }
};

void registerBookCommands(Controller* controller) {
    controller->registerCommands({new Controller::CmdCreateBook(), new Controller::CmdLoadBook()});
}

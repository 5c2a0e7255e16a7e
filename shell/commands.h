// The console commands of the shell: game, help, debug and tool commands.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "shell/controller.h"
#include "shell/pgnparse.h"

// What "setboard" says of a position it does not take.
constexpr const char* FEN_ERROR_MESSAGE = "Error! FEN String not recognized.";

// Time budget in milliseconds of one engine move from the clock fields; wide
// arithmetic inside, the result clamped to the int range. Used by "go" and "s".
int searchTimeBudget(int timeMode, int movesPerControl, int baseTime, int increment, int clock,
                     int movesLeft, int plyCount);

// Runs a reading step of the PGN reader (opening a file, reading on), which plays the games
// it reads on the Board. Either way the game index then counts the moves the reading left on
// the Board, so "pgn" never walks moves of another position. A reading that fails leaves the
// Board after the moves it made: the ply-0 list is made to fit, and the reader's error becomes
// the command's.
template <typename F> void readGames(Controller* c, F read) {
    PGNParser* pgn = PGNParser::getHandle();
    bool failed = false;
    std::string error;
    try {
        read();
    } catch (const ParseErrorException& e) {
        failed = true;
        error = e.what();
    }
    c->pgnMoveIndex = static_cast<int>(pgn->getMoveList().size());
    if (failed) {
        c->board->gen(0, true);
        throw BadCmdException(std::move(error), PGN_OR_BOOK);
    }
}

// Refuses a command that would read `path` (its `what`: "suite", "PGN file", ...)
// while it writes the same file: one of `written`, which the command itself
// writes ("which the run writes"), or one the engine keeps open for writing (the
// log, the PGN error log, standard output and error where they are files). Thrown
// before anything changes, naming the file.
void refuseReadingWhatIsWritten(const std::string& path, const char* what,
                                const std::vector<std::string>& written = {}, const char* writer = "");

// Refuses a command that would write `path` (its `what`: "book file", ...) over a
// file still in use: one of `written`, which the command opens for writing before
// it ("which the run writes"), one the engine keeps open for writing, standard
// output or error, or standard input, where they are files, or one the engine
// keeps open for reading (the PGN file being read, the book). The files the command
// reads are refused by refuseReadingWhatIsWritten, which comes first. Thrown
// before anything is emptied or created; `reopened` is the command's own OutFile
// that the open replaces (the PGN error log), no other file.
void refuseWritingOverWhatIsUsed(const std::string& path, const std::string& what,
                                 const std::vector<std::string>& written = {}, const char* writer = "",
                                 const OutFile* reopened = nullptr);

// A file a command holds open (reads or writes), by name and by what it is.
struct HeldFile {
    std::string name;
    FileId id;
};

// The same refusals judged on files already open, by what they are: a name that
// leads to one of them only once the command has opened or made its files
// (/proc/self/fd/N, a link to a file the run makes) is caught here, before a byte is
// written or anything emptied. `written` are the command's files it is compared
// with; `mine` the command's own OutFiles, which are no files of the engine.
void refuseReadingHeld(const FileId& file, const std::string& what, const std::vector<HeldFile>& written,
                       const char* writer, const std::vector<const OutFile*>& mine = {});
void refuseWritingOverHeld(const FileId& file, const std::string& what, const std::vector<HeldFile>& written,
                           const char* writer, const std::vector<const OutFile*>& mine = {});
// The same for a file the command has just opened with openKept: a refused one is
// discarded, so nothing is left of a file the open made.
void refuseOpenedOverHeld(OutFile& out, const std::string& what);

#define DRAL_COMMAND(Name)                          \
    class Controller::Name : public Controller::Command { \
    public:                                         \
        Name();                                     \
        void execute(std::string& args) override;  \
        const char* describtion() override;         \
    }

DRAL_COMMAND(CmdQuit);
DRAL_COMMAND(CmdNewGame);
DRAL_COMMAND(CmdHelp);
DRAL_COMMAND(CmdDump);
DRAL_COMMAND(CmdDebugCommand);
DRAL_COMMAND(CmdMove);
DRAL_COMMAND(CmdTakeback);
DRAL_COMMAND(CmdSanMove);
DRAL_COMMAND(CmdInfo);
DRAL_COMMAND(CmdPerft);
DRAL_COMMAND(CmdCreateKEDB);

class Controller::CmdLoadFEN : public Controller::Command {
public:
    CmdLoadFEN();
    void execute(std::string& args) override;
    const char* describtion() override;
    const char* details() override;
};

#undef DRAL_COMMAND

#include "shell/controller.h"
#include "shell/commands.h"

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <new>
#include <set>

#include "board/board.h"
#include "search/kedb.h"
#include "search/search.h"
#include "shell/basic_stuff.h"
#include "shell/options.h"
#include "shell/stringtools.h"

Controller* Controller::instance = nullptr;

struct ControllerDeleter {
    static void run() {
        delete Controller::instance;
        Controller::instance = nullptr;
    }
};

Controller::Command::Command() : owner(Controller::getHandle()) {}

Controller::Command::~Command() = default;

const char* Controller::Command::details() { return "N/A"; }

Controller* Controller::getHandle() {
    if (!instance) {
        // The constructor publishes itself first, so the commands it creates see it.
        new Controller();
        std::atexit(ControllerDeleter::run);
    }
    return instance;
}

// The clock fields and the resignation rule get their values in initBookAndClock.
Controller::Controller()
    : status(WAIT_GAME), useBook(false), pgnOpen(false), pgnMoveIndex(0), setupTaken(true), search(nullptr),
      board(nullptr) {
    instance = this;
    std::cout << "#Initializing controller ... " << std::endl;
    initCommands();
    initBookAndClock();
    board = Board::getHandle();
    search = new Search(board);
    seedBookRandom(static_cast<uint32_t>(std::time(nullptr)));
    if (GlobalGameOptions::getHandle()->loadKEDB) KEDB::getHandle()->load_db();
    std::cout << "#Controller ready." << std::endl;
}

Controller::~Controller() {
    delete search;
    // Each command object once, whatever number of names it has.
    std::set<Command*> owned;
    for (const auto& entry : commands) owned.insert(entry.second);
    commands.clear();
    for (Command* c : owned) delete c;
}

void Controller::registerCommands(std::initializer_list<Command*> list) {
    for (Command* command : list) {
        command->owner = this;
        for (const std::string& name : command->names) commands[name] = command;
    }
}

void PositionMark::take(const Board* b) {
    set = true;
    plies = b->plyCount;
    key = b->z1;
    side = b->side;
}

bool PositionMark::heldBy(const Board* b) const {
    return set && plies == b->plyCount && key == b->z1 && side == b->side;
}

void Controller::followMove() {
    lastSwitch.made.set = false;
    board->gen(0, true);
    updateStatus();
}

void Controller::followBoard() {
    forgetPosition();
    status = WAIT_MV;
    followMove();
}

void Controller::forgetPosition() {
    lastSwitch.made.set = false;
    ponderPosition.set = false;
}

bool Controller::ponderMoveHere() const { return ponderPosition.heldBy(board) && search->gotPonderMove(); }

void Controller::takeBack() {
    if (pliesToTakeBack() == 0) return;
    board->takebackmove();
    forgetPosition();
    // The result belonged to the position taken back; the one reached has its own.
    if (status & GAMOV) status = (status & ~(GAMOV | REM | WWON | RESIGN)) | WAIT_MV;
    followMove();
}

void Controller::switchSide() {
    // The generators stop at a capture of the king: the side then not to move
    // must not be in check, as set-up demands.
    if (!board->canSwitchSide()) throw BadCmdException(SWITCH_IN_CHECK_MESSAGE, ILLEGAL_MOVE);
    const bool undoes = lastSwitch.made.heldBy(board);
    const SideSwitch before{{}, board->ep, board->historyBase, status};
    board->switchSide();
    if (undoes) {
        // Back where the last switch began: the position as it was, not a new one.
        board->ep = lastSwitch.ep;
        board->historyBase = lastSwitch.historyBase;
        status = lastSwitch.status;
        board->gen(0, true);
        lastSwitch.made.set = false;
        return;
    }
    lastSwitch = before;
    lastSwitch.made.take(board);
}

namespace {

[[noreturn]] void refuseSameFile(const std::string& what, const std::string& file, const std::string& use) {
    throw BadCmdException("The " + what + " is the same file as " + file + ", which " + use + ".", FILE_ERROR);
}

const char* const STREAM_NAMES[] = {"the standard input", "the standard output", "the standard error"};

// The files the engine writes whatever the command: its open files (but the
// command's own, `mine`) and standard output and error where they are files.
void refuseEngineWritten(const FileId& file, const std::string& what, const std::vector<const OutFile*>& mine) {
    const std::string open = openWrittenFileLike(file, mine);
    if (!open.empty()) refuseSameFile(what, "'" + open + "'", "the engine writes");
    for (int fd : {1, 2})
        if (isStandardStreamFile(file, fd)) refuseSameFile(what, STREAM_NAMES[fd], "the engine writes");
}

// A command's own files of which `file` must not be one, each used as `use` says.
void refuseOwnFiles(const FileId& file, const std::string& what, const std::vector<HeldFile>& own,
                    const std::string& use) {
    for (const HeldFile& f : own)
        if (f.id == file) refuseSameFile(what, "'" + f.name + "'", use);
}

// The files behind the names; a name with nothing behind it yet is no file.
std::vector<HeldFile> filesNamed(const std::vector<std::string>& names) {
    std::vector<HeldFile> files;
    for (const std::string& name : names) {
        FileId id;
        if (fileIdOfPath(name, id)) files.push_back({name, id});
    }
    return files;
}

}  // namespace

void refuseReadingHeld(const FileId& file, const std::string& what, const std::vector<HeldFile>& written,
                       const char* writer, const std::vector<const OutFile*>& mine) {
    refuseOwnFiles(file, what, written, std::string(writer) + " writes");
    refuseEngineWritten(file, what, mine);
}

void refuseWritingOverHeld(const FileId& file, const std::string& what, const std::vector<HeldFile>& written,
                           const char* writer, const std::vector<const OutFile*>& mine) {
    refuseReadingHeld(file, what, written, writer, mine);
    // The commands still to come may be read from it.
    if (isStandardStreamFile(file, 0)) refuseSameFile(what, STREAM_NAMES[0], "the engine reads");
    // Nor the games PGNnext reads on, nor the book in use.
    const std::string read = heldForReadingLike(file);
    if (!read.empty()) refuseSameFile(what, "'" + read + "'", "the engine reads");
}

void refuseOpenedOverHeld(OutFile& out, const std::string& what) {
    FileId file;
    if (!out.fileId(file)) return;
    try {
        refuseWritingOverHeld(file, what, {}, "", {&out});
    } catch (...) {
        out.discard();
        throw;
    }
}

void refuseReadingWhatIsWritten(const std::string& path, const char* what,
                                const std::vector<std::string>& written, const char* writer) {
    FileId file;
    if (fileIdOfPath(path, file)) refuseReadingHeld(file, what, filesNamed(written), writer, {});
}

void refuseWritingOverWhatIsUsed(const std::string& path, const std::string& what,
                                 const std::vector<std::string>& written, const char* writer,
                                 const OutFile* reopened) {
    FileId file;
    if (fileIdOfPath(path, file)) refuseWritingOverHeld(file, what, filesNamed(written), writer, {reopened});
}

void Controller::openBook(const std::string& path, std::ostream& out) {
    useBook = book.setBookFile(path);
    if (useBook) {
        out << "Using opening book " << path << "." << std::endl;
    } else {
        out << "Error" << std::endl;
        out << "Could not load opening book " << path << std::endl;
    }
}

void Controller::initBookAndClock() {
    GlobalGameOptions* opt = GlobalGameOptions::getHandle();
    useBook = opt->useBook;
    if (useBook) openBook(opt->bookDirectory + opt->standardBookName, std::cout);
    // 40 moves in five minutes; resign after three searches in a row at six pawns down.
    timeMode = TIME_CONTROL;
    movesPerControl = 40;
    baseTime = 300000;
    increment = 0;
    resignThreshold = -600;
    resignLimit = 3;
    startClock();
}

void Controller::startClock() {
    clock = baseTime;
    movesLeft = movesPerControl;
    resignCount = 0;
}

int Controller::pliesToTakeBack() const {
    const int base = board->historyBase > 0 ? board->historyBase : 0;
    const int plies = board->getTotalHPly() - base;
    return plies > 0 ? plies : 0;
}

bool Controller::processCommand(const std::string& line) {
    if (line.empty()) return true;
    Command* command = nullptr;
    std::string args;
    try {
        if (!findCommand(line, command, args)) throw BadCmdException("Unknown Command", NOT_A_COMMAND);
        command->execute(args);
    } catch (const std::bad_alloc&) {
        // The Board holds a whole position (a search takes its moves back), but a
        // command may have left another one than its move list belongs to.
        board->gen(0, true);
        throw BadCmdException(NO_MEMORY_MESSAGE, NO_MEMORY);
    }
    return true;
}

bool Controller::findCommand(const std::string& line, Command*& command, std::string& args) {
    std::string text = trim(line);
    if (text.empty()) return false;
    std::string word;
    splitCommandLine(text, word, args);
    auto it = commands.find(word);
    if (it == commands.end()) return false;
    command = it->second;
    return true;
}

void Controller::dumpGameStatus() {
    static const struct {
        int bit;
        const char* name;
    } bits[] = {{WAIT_GAME, "WAIT_GAME "}, {WTM, "WTM "},         {GAMOV, "GAMOV "},
                {REM, "REM "},             {WWON, "WWON "},       {CNCLD, "CNCLD "},
                {WAIT_MV, "WAIT_MV "},     {CHECK, "CHECK "},     {RESIGN, "RESIGN "}};
    for (const auto& b : bits)
        if (status & b.bit) std::cout << b.name;
}

void Controller::initCommands() {
    // Created and registered in table order; the search commands follow.
    registerCommands({new CmdQuit(), new CmdNewGame(), new CmdHelp(), new CmdDump(), new CmdDebugCommand(),
                      new CmdMove(), new CmdTakeback(), new CmdSanMove(), new CmdLoadFEN(), new CmdInfo(),
                      new CmdPerft(), new CmdCreateKEDB()});
    registerSearchCommands(this);
    registerToolCommands(this);
    registerBookCommands(this);
    registerPgnCommands(this);
}

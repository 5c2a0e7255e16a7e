// The command processor: the command table, dispatch of console lines and the
// game state the Board does not keep (status word, clocks, resignation).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "board/move.h"
#include "shell/book.h"

class Board;
class Search;

// Status word bits.
enum : int {
    WAIT_GAME = 0x1,  // no game started yet
    WTM = 0x2,        // White to move
    GAMOV = 0x4,      // game over
    REM = 0x8,        // draw
    WWON = 0x10,      // White won
    CNCLD = 0x20,     // cancelled: the program is to end
    WAIT_MV = 0x40,   // a game is in progress
    CHECK = 0x80,     // side to move is in check
    RESIGN = 0x100    // the engine resigned
};

// The codes of BadCmdException.
enum : int {
    NOT_A_COMMAND = 0,
    BAD_SYNTAX = 2,       // bad syntax or value of an argument
    FILE_ERROR = 3,       // a file cannot be opened, written or read
    ILLEGAL_MOVE = 5,
    PGN_OR_BOOK = 6,      // a PGN file or an opening book could not be read
    NO_MEMORY = 7
};

// Error of a console command; only the message is shown, the code travels along.
class BadCmdException {
public:
    BadCmdException(std::string msg, int c) : message(std::move(msg)), code(c) {}
    const char* what() const { return message.c_str(); }

    std::string message;
    int code;
};

// The message of a command that ran out of memory: short enough to be held
// without memory of its own.
constexpr const char* NO_MEMORY_MESSAGE = "Out of memory";

// The depth limit the commands give Search::think: deeper than any iteration it
// runs, so time or input ends the search.
constexpr int NO_DEPTH_LIMIT = 500;

// How the engine's time per move is found (Controller::timeMode).
enum : int {
    TIME_PER_MOVE = 0,  // baseTime for every move
    TIME_CONTROL = 1    // movesPerControl moves in baseTime, plus increment per move
};

// A position the Board held, told by its ply, key and side to move: enough to see
// whether the Board still holds it.
struct PositionMark {
    bool set = false;
    int plies = 0;
    uint32_t key = 0;
    int side = 0;

    void take(const Board* b);
    bool heldBy(const Board* b) const;
};

class Controller {
public:
    class Command {
    public:
        Command();
        virtual ~Command();
        virtual void execute(std::string& args) = 0;
        virtual const char* describtion() = 0;
        virtual const char* details();

        Controller* owner;
        std::vector<std::string> names;
    };

    // The console commands; defined next to the code that runs them.
    class CmdQuit;
    class CmdNewGame;
    class CmdHelp;
    class CmdDump;
    class CmdDebugCommand;
    class CmdMove;
    class CmdTakeback;
    class CmdSanMove;
    class CmdLoadFEN;
    class CmdInfo;
    class CmdPerft;
    class CmdLevel;
    class CmdSearch;
    class CmdSetTime;
    class CmdTime;
    class CmdRunEPD;
    class CmdSetSearchOptions;
    class CmdTestMO;
    class CmdAnalyze;
    class CmdPonder;
    class CmdCreateKEDB;
    class CmdCreateBook;
    class CmdLoadBook;
    class CmdOpenPGNDatabase;
    class CmdNextGameFromPGNDB;
    class CmdScanPGNDatabase;
    class CmdPGNMove;

    // The one Controller. getHandle builds it on first use (start-up calls it in order).
    static Controller* getHandle();

    // Runs one console line; a command error leaves as BadCmdException, memory that
    // runs out too (code NO_MEMORY), with the ply-0 list made to fit the Board. Always true.
    bool processCommand(const std::string& line);
    // Splits the line and looks its word up; false when the word is no command name.
    bool findCommand(const std::string& line, Command*& command, std::string& args);
    // Enters every name of each command into the table, in the order given; the
    // commands belong to this Controller.
    void registerCommands(std::initializer_list<Command*> list);

    int getStatus() const { return status; }
    // Recomputes turn, check and game end from the Board's ply-0 list (regenerate it first).
    void updateStatus();
    // Names of the set status bits on standard output, no end of line.
    void dumpGameStatus();
    // A weighted random book move among the legal ply-0 moves (list current);
    // the empty move when the book knows none.
    Move randomBookMove();
    // After a move or a take-back on the Board: its ply-0 list and the status from it.
    void followMove();
    // After the Board was given a new position: a game in progress, then as followMove.
    void followBoard();
    // The engine's clock as a game starts: a full control, no bad scores towards resigning.
    void startClock();
    // Plies "undo" can still take back: none below the position set up.
    int pliesToTakeBack() const;
    // "undo": the last ply back, and the game status of the position reached, so a
    // take-back reopens a finished game.
    void takeBack();
    // "dd S" (the side not to move must not be in check). The next switch, with the
    // position unchanged, undoes it whole: en passant, history base and status back.
    void switchSide();
    // The position is no longer the one the last side switch or search left.
    void forgetPosition();
    // Whether the search's ponder move is a move of the position on the Board.
    bool ponderMoveHere() const;
    // Opens the book file and plays from it from now on, or says why not on out.
    void openBook(const std::string& path, std::ostream& out);

    std::map<std::string, Command*> commands;
    int status;
    Book book;
    bool useBook;
    int timeMode;         // TIME_PER_MOVE or TIME_CONTROL
    int movesPerControl;  // 0: sudden death
    int baseTime;         // ms
    int increment;        // ms
    int clock;            // ms left on the engine's clock
    int movesLeft;
    int resignThreshold;
    int resignLimit;
    int resignCount;
    bool pgnOpen;
    int pgnMoveIndex;
    // Whether the last "setboard" took its position; the protocol refuses to play on
    // the old one when it did not.
    bool setupTaken;
    // Where the last search's ponder move is to be played: set after a searched
    // engine move, unset by whatever else gives the Board a position.
    PositionMark ponderPosition;
    Search* search;
    Board* board;

private:
    Controller();
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;
    void initCommands();
    void initBookAndClock();

    // The last side switch: the position it made and what it replaced there.
    struct SideSwitch {
        PositionMark made;
        int ep = 0;
        int historyBase = 0;
        int status = 0;
    } lastSwitch;

    static Controller* instance;
    friend struct ControllerDeleter;
};

// Defined with the clock and search commands: level, go/s, settime/st, time, sset, analyze/a, ponder.
void registerSearchCommands(Controller* controller);
// Defined with the test tools: runepd, testmo.
void registerToolCommands(Controller* controller);
// Defined with the book commands: createbook, loadbook.
void registerBookCommands(Controller* controller);
// Defined with the PGN commands: PGN, PGNnext, PGNscan, pgn.
void registerPgnCommands(Controller* controller);
// "dd i": one quick engine move.
void ddInstantMove(Controller* controller);
// "dd e": evaluation of the current position.
void ddEvalCommand(Controller* controller);

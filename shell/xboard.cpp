#include "shell/xboard.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <new>

#include "board/board.h"
#include "search/search.h"
#include "shell/basic_stuff.h"
#include "shell/console.h"
#include "shell/controller.h"
#include "shell/input.h"
#include "shell/options.h"
#include "shell/stringtools.h"

namespace {

// What the loop takes of a protocol line; the rest of a longer one is skipped.
constexpr std::size_t MAX_PROTOCOL_LINE = 255;

// Why moves and "go" are refused after a refused "setboard".
constexpr const char* NO_POSITION_REASON = "position refused";
// XBoard shows no "Error" line: what the user is told when the engine will not play.
constexpr const char* NO_POSITION_TELL = "tellusererror Illegal position: set up a legal position or start a new game";

// Hands one console line to the Controller. Errors are dropped: the interface has
// no use for them, and the loop's own "s", "ponder" and "a" raise none.
void forward(const std::string& line) {
    try {
        Controller::getHandle()->processCommand(line);
    } catch (const BadCmdException&) {
    }
}

int sideToMove() { return Board::getHandle()->sideToMove(); }

// Hands the move to the other side. The position is a new one, which may have
// no legal move or be drawn: the status must say so before the engine is asked.
// A switch that would leave the side then not to move in check is refused, as
// "dd S" refuses it; false then, after the protocol's error line for `command`.
bool switchSide(const char* command) {
    if (!Board::getHandle()->canSwitchSide()) {
        tout << "Error (" << SWITCH_IN_CHECK_MESSAGE << "): " << command << std::endl;
        return false;
    }
    forward("dd S");
    Controller::getHandle()->updateStatus();
    return true;
}

// Until a position is accepted again the engine holds another game than the
// interface shows, so it neither plays, takes moves nor takes them back. True
// after the error line.
bool refusedWithoutPosition(const XBoardInterface* xb, const char* command) {
    if (!xb->positionRefused) return false;
    tout << "Error (" << NO_POSITION_REASON << "): " << command << std::endl;
    return true;
}

// The same for a word that asks the engine to play, and the user told why it does not.
bool refusedToPlay(const XBoardInterface* xb, const char* command) {
    if (!refusedWithoutPosition(xb, command)) return false;
    tout << NO_POSITION_TELL << std::endl;
    return true;
}

// "white" and "black": `side` is to move and the engine plays the other one.
void setSideToMove(XBoardInterface* xb, int side, const char* command) {
    if (sideToMove() != side && !switchSide(command)) return;
    xb->engineColour = XSIDE(side);
}

}  // namespace

// ---------------------------------------------------------------------------
// The protocol commands

class XBoardInterface::XB_xboard : public XBoardCommand {
public:
    explicit XB_xboard(XBoardInterface* o) : XBoardCommand(o) { name = "xboard"; }
    void execute(const char*) override {}
};

class XBoardInterface::XB_usermove : public XBoardCommand {
public:
    explicit XB_usermove(XBoardInterface* o) : XBoardCommand(o) { name = "usermove"; }
    void execute(const char* args) override {
        if (owner->positionRefused) {
            tout << "Illegal move (" << NO_POSITION_REASON << "): " << args << std::endl;
            tout << NO_POSITION_TELL << std::endl;
            return;
        }
        try {
            Controller::getHandle()->processCommand(std::string("m ") + args);
        } catch (const BadCmdException& e) {
            tout << "Illegal move (" << e.what() << "): " << args << std::endl;
            return;
        }
        if (owner->state != FORCE && owner->state != ANALYZE) owner->state = PLAYING;
    }
};

class XBoardInterface::XB_new : public XBoardCommand {
public:
    explicit XB_new(XBoardInterface* o) : XBoardCommand(o) { name = "new"; }
    void execute(const char*) override {
        forward("new");
        owner->positionRefused = false;
        if (owner->state != ANALYZE) owner->state = NEW_GAME;
        owner->engineColour = BLACK;
    }
};

class XBoardInterface::XB_quit : public XBoardCommand {
public:
    explicit XB_quit(XBoardInterface* o) : XBoardCommand(o) { name = "quit"; }
    void execute(const char*) override { owner->state = QUIT; }
};

class XBoardInterface::XB_playother : public XBoardCommand {
public:
    explicit XB_playother(XBoardInterface* o) : XBoardCommand(o) { name = "playother"; }
    void execute(const char*) override {
        if (refusedToPlay(owner, "playother")) return;
        owner->engineColour = XSIDE(sideToMove());
        owner->state = PLAYING;
    }
};

class XBoardInterface::XB_protover : public XBoardCommand {
public:
    explicit XB_protover(XBoardInterface* o) : XBoardCommand(o) { name = "protover"; }
    void execute(const char*) override {
        // The interface waits for done=1, so the line must leave at once. Earlier
        // output through std::cout is flushed first to keep the order.
        std::cout.flush();
        // colors=0: the side to move is the interface's to set, not by "white" and "black".
        std::printf("feature playother=1 sigint=0 time=1 setboard=1 analyze=1 colors=0 myname=\"Dral %s by Hobrin\"",
                    DRAL_VERSION);
        std::printf(" done=1\n");
        std::fflush(stdout);
    }
};

class XBoardInterface::XB_white : public XBoardCommand {
public:
    explicit XB_white(XBoardInterface* o) : XBoardCommand(o) { name = "white"; }
    void execute(const char*) override { setSideToMove(owner, WHITE, "white"); }
};

class XBoardInterface::XB_black : public XBoardCommand {
public:
    explicit XB_black(XBoardInterface* o) : XBoardCommand(o) { name = "black"; }
    void execute(const char*) override { setSideToMove(owner, BLACK, "black"); }
};

class XBoardInterface::XB_st : public XBoardCommand {
public:
    explicit XB_st(XBoardInterface* o) : XBoardCommand(o) { name = "st"; }
    void execute(const char* args) override { forward(std::string("st ") + args); }
};

class XBoardInterface::XB_level : public XBoardCommand {
public:
    explicit XB_level(XBoardInterface* o) : XBoardCommand(o) { name = "level"; }
    void execute(const char* args) override {
        if (owner->state != FORCE && owner->state != NEW_GAME) {
            tout << "Error (level? I'm already running!): level" << std::endl;
            return;
        }
        forward("level " + trim(args));
    }
};

class XBoardInterface::XB_time : public XBoardCommand {
public:
    explicit XB_time(XBoardInterface* o) : XBoardCommand(o) { name = "time"; }
    void execute(const char* args) override { forward("time " + trim(args)); }
};

// The opponent's clock is not used.
class XBoardInterface::XB_otime : public XBoardCommand {
public:
    explicit XB_otime(XBoardInterface* o) : XBoardCommand(o) { name = "otim"; }
    void execute(const char*) override {}
};

class XBoardInterface::XB_force : public XBoardCommand {
public:
    explicit XB_force(XBoardInterface* o) : XBoardCommand(o) { name = "force"; }
    void execute(const char*) override { owner->state = FORCE; }
};

class XBoardInterface::XB_go : public XBoardCommand {
public:
    explicit XB_go(XBoardInterface* o) : XBoardCommand(o) { name = "go"; }
    void execute(const char*) override {
        if (refusedToPlay(owner, "go")) return;
        owner->engineColour = sideToMove();
        owner->state = PLAYING;
    }
};

class XBoardInterface::XB_setboard : public XBoardCommand {
public:
    explicit XB_setboard(XBoardInterface* o) : XBoardCommand(o) { name = "setboard"; }
    void execute(const char* args) override {
        forward("setboard " + trim(args));
        owner->positionRefused = !Controller::getHandle()->setupTaken;
        // The interface shows this line to the user; the Controller's own is no protocol message.
        if (owner->positionRefused) tout << "tellusererror Illegal position" << std::endl;
    }
};

class XBoardInterface::XB_accepted : public XBoardCommand {
public:
    explicit XB_accepted(XBoardInterface* o) : XBoardCommand(o) { name = "accepted"; }
    void execute(const char*) override {}
};

class XBoardInterface::XB_random : public XBoardCommand {
public:
    explicit XB_random(XBoardInterface* o) : XBoardCommand(o) { name = "random"; }
    void execute(const char*) override {}
};

class XBoardInterface::XB_hard : public XBoardCommand {
public:
    explicit XB_hard(XBoardInterface* o) : XBoardCommand(o) { name = "hard"; }
    void execute(const char*) override { GlobalGameOptions::getHandle()->ponder = true; }
};

class XBoardInterface::XB_easy : public XBoardCommand {
public:
    explicit XB_easy(XBoardInterface* o) : XBoardCommand(o) { name = "easy"; }
    void execute(const char*) override { GlobalGameOptions::getHandle()->ponder = false; }
};

class XBoardInterface::XB_post : public XBoardCommand {
public:
    explicit XB_post(XBoardInterface* o) : XBoardCommand(o) { name = "post"; }
    void execute(const char*) override { GlobalGameOptions::getHandle()->post = true; }
};

class XBoardInterface::XB_nopost : public XBoardCommand {
public:
    explicit XB_nopost(XBoardInterface* o) : XBoardCommand(o) { name = "nopost"; }
    void execute(const char*) override { GlobalGameOptions::getHandle()->post = false; }
};

class XBoardInterface::XB_analyze : public XBoardCommand {
public:
    explicit XB_analyze(XBoardInterface* o) : XBoardCommand(o) { name = "analyze"; }
    void execute(const char*) override { owner->state = ANALYZE; }
};

class XBoardInterface::XB_undo : public XBoardCommand {
public:
    explicit XB_undo(XBoardInterface* o) : XBoardCommand(o) { name = "undo"; }
    void execute(const char*) override {
        if (!refusedWithoutPosition(owner, "undo")) forward("undo");
    }
};

class XBoardInterface::XB_hint : public XBoardCommand {
public:
    explicit XB_hint(XBoardInterface* o) : XBoardCommand(o) { name = "hint"; }
    void execute(const char*) override {
        Controller* c = Controller::getHandle();
        if (c->ponderMoveHere()) tout << "Hint: " << c->search->getPonderMove() << std::endl;
    }
};

class XBoardInterface::XB_exit : public XBoardCommand {
public:
    explicit XB_exit(XBoardInterface* o) : XBoardCommand(o) { name = "exit"; }
    void execute(const char*) override {
        if (owner->state == ANALYZE) owner->state = FORCE;
    }
};

// Retract Move: the user's last move and the engine's reply, with the engine
// going on with its colour. A ponder search has already stopped for this line.
class XBoardInterface::XB_remove : public XBoardCommand {
public:
    explicit XB_remove(XBoardInterface* o) : XBoardCommand(o) { name = "remove"; }
    void execute(const char*) override {
        if (refusedWithoutPosition(owner, "remove")) return;
        if (Controller::getHandle()->pliesToTakeBack() < 2) {
            tout << "Error (fewer than two moves to take back): remove" << std::endl;
            return;
        }
        forward("undo");
        forward("undo");
    }
};

// ---------------------------------------------------------------------------
// The interface object

XBoardInterface* XBoardInterface::getHandle() {
    static XBoardInterface instance;
    return &instance;
}

XBoardInterface::XBoardInterface() : state(FORCE), engineColour(BLACK), positionRefused(false) { init(); }

// Destroyed at process exit only; the objects go with the table so that leak
// checkers stay quiet.
XBoardInterface::~XBoardInterface() {
    for (auto& entry : commands) delete entry.second;
    commands.clear();
}

void XBoardInterface::init() {
    std::cout.setf(std::ios::unitbuf);
    // Lines not yet read must stay in the pipe, where the search's input poll sees them.
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    buildCommandTable();
    state = FORCE;
    engineColour = BLACK;
}

void XBoardInterface::buildCommandTable() {
    XBoardCommand* all[] = {
        new XB_xboard(this),  new XB_usermove(this), new XB_new(this),      new XB_quit(this),
        new XB_playother(this), new XB_protover(this), new XB_white(this),  new XB_black(this),
        new XB_st(this),      new XB_level(this),    new XB_time(this),     new XB_otime(this),
        new XB_force(this),   new XB_go(this),       new XB_setboard(this), new XB_accepted(this),
        new XB_random(this),  new XB_hard(this),     new XB_easy(this),     new XB_post(this),
        new XB_nopost(this),  new XB_analyze(this),  new XB_undo(this),     new XB_hint(this),
        new XB_exit(this),    new XB_remove(this),
    };
    for (XBoardCommand* c : all) commands[c->name] = c;
}

bool XBoardInterface::isMove(std::string line) {
    if (line.size() < 4) return false;
    return line[0] >= 'a' && line[0] <= 'h' && line[1] >= '1' && line[1] <= '8' && line[2] >= 'a' &&
           line[2] <= 'h' && line[3] >= '1' && line[3] <= '8';
}

XBoardInterface::XBoardCommand* XBoardInterface::findCommand(const std::string& line, std::string& args) {
    std::size_t sep = line.find_first_of(" \t");
    std::string word;
    if (sep == std::string::npos) {
        word = line;
        args.clear();
    } else {
        word = line.substr(0, sep);
        args = line.substr(sep + 1);
    }
    auto it = commands.find(word);
    return it == commands.end() ? nullptr : it->second;
}

void XBoardInterface::checkStatus() {
    if (state == FORCE) return;
    int status = Controller::getHandle()->getStatus();
    if (!(status & GAMOV)) return;
    state = FORCE;
    if (status & RESIGN)
        tout << "resign" << std::endl;
    else if (status & REM)
        tout << "1/2-1/2" << std::endl;
    else if (status & WWON)
        tout << "1-0" << std::endl;
    else
        tout << "0-1" << std::endl;
}

void XBoardInterface::run() {
    // Interfaces may send SIGINT before they have read sigint=0.
    std::signal(SIGINT, SIG_IGN);
    // Every line the interface waits for must leave the pipe at once.
    tout << std::unitbuf;

    Board* board = Board::getHandle();
    std::string line;
    line.reserve(MAX_PROTOCOL_LINE);  // reading a line never needs memory
    while (input::readLine(line, MAX_PROTOCOL_LINE)) {
        if (tout.getLogging()) tout.logfile() << "[XB]-->" << line << std::endl;

        // The Controller answers for its commands; this is the memory of the
        // protocol commands' own texts.
        try {
            if (isMove(line)) {
                commands["usermove"]->execute(line.c_str());
            } else {
                std::string args;
                XBoardCommand* command = findCommand(line, args);
                if (command)
                    command->execute(args.c_str());
                else
                    tout << "Error (unknown command): " << line << std::endl;
            }
        } catch (const std::bad_alloc&) {
            tout << "Error (out of memory): " << line << std::endl;
        }

        if (state == QUIT) return;
        // No result, move or analysis of a game the interface does not show.
        if (positionRefused) continue;
        checkStatus();

        if (state == PLAYING) {
            if (engineColour != board->sideToMove()) continue;
            if (board->gameFull()) {
                // No room for another move: say so once and wait, as after a move.
                tout << "Error (" << GAME_FULL_MESSAGE << "): go" << std::endl;
                state = WAITING;
                continue;
            }
            int pliesBefore = board->getTotalHPly();
            forward("s");
            int plies = board->getTotalHPly();
            state = WAITING;
            // Only a move the search really made is announced.
            if (plies > pliesBefore) tout << "move " << board->history.entries[plies - 1].move << std::endl;
            checkStatus();
            if (state != WAITING || plies <= pliesBefore) continue;
            if (GlobalGameOptions::getHandle()->ponder) forward("ponder");
        } else if (state == ANALYZE) {
            forward("a");
        }
    }
}

// XBoard/WinBoard protocol front end: an adapter that turns protocol lines into
// console command lines for the Controller, so both front ends share one game.
#pragma once
#include <map>
#include <string>

class XBoardInterface {
public:
    // Protocol states; no state has the value 2.
    enum {
        WAITING = 0,   // the engine has just moved
        PLAYING = 1,   // the engine moves when its colour is to move
        FORCE = 3,     // never moves; also the state at start and after a game
        ANALYZE = 4,   // analyses after every line
        NEW_GAME = 5,  // like WAITING, but "level" is accepted
        QUIT = 6       // the loop ends after the current line
    };

    class XBoardCommand {
    public:
        explicit XBoardCommand(XBoardInterface* o) : owner(o), name("") {}
        virtual ~XBoardCommand() {}
        virtual void execute(const char* args) = 0;

        XBoardInterface* owner;
        const char* name;
    };

    // The protocol words (defined in xboard.cpp). XB_otime serves "otim".
    class XB_xboard;
    class XB_usermove;
    class XB_new;
    class XB_quit;
    class XB_playother;
    class XB_protover;
    class XB_white;
    class XB_black;
    class XB_st;
    class XB_level;
    class XB_time;
    class XB_otime;
    class XB_force;
    class XB_go;
    class XB_setboard;
    class XB_accepted;
    class XB_random;
    class XB_hard;
    class XB_easy;
    class XB_post;
    class XB_nopost;
    class XB_analyze;
    class XB_undo;
    class XB_hint;
    class XB_exit;
    class XB_remove;

    static XBoardInterface* getHandle();

    XBoardInterface();
    ~XBoardInterface();
    XBoardInterface(const XBoardInterface&) = delete;
    XBoardInterface& operator=(const XBoardInterface&) = delete;

    void init();
    void buildCommandTable();
    // The protocol loop; returns after "quit" or at the end of input.
    void run();
    // A line that begins like a coordinate move (the rest is not looked at).
    bool isMove(std::string line);
    // Splits off the first word; null when it is not a protocol word.
    XBoardCommand* findCommand(const std::string& line, std::string& args);
    // Reports a finished game once and falls back to FORCE.
    void checkStatus();

    std::map<std::string, XBoardCommand*> commands;
    int state;
    int engineColour;  // the side the engine plays, BLACK or WHITE
    // A "setboard" was refused and no position has been accepted since: the
    // interface shows a position the engine does not hold.
    bool positionRefused;
};

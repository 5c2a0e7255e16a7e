#include "shell/startup.h"

#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>

#include "board/board.h"
#include "search/eval.h"
#include "search/kedb.h"
#include "search/recognizer.h"
#include "shell/basic_stuff.h"
#include "shell/console.h"
#include "shell/controller.h"
#include "shell/input.h"
#include "shell/options.h"
#include "shell/pgnparse.h"
#include "shell/xboard.h"

namespace {

// Swallows output while the protocol front end's first position is set up.
class NullBuf : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
};

// The configuration is first read inside the Board's construction, after its tables.
void configuredSizes(long long& hashSize, long long& pawnHashSize) {
    GlobalGameOptions* options = GlobalGameOptions::getHandle();
    hashSize = options->hashSize;
    pawnHashSize = options->pawnHashSize;
}

}  // namespace

void startUp() {
    // The output stream exists already (it is built before every other object).
    KEDB::getHandle();  // an empty table, filled when the Controller loads the file

    Board::create(configuredSizes);

    Controller::getHandle();
    Eval::getHandle();
    PGNParser::getHandle();
    XBoardInterface::getHandle();
    RecogTable::getHandle();
}

void title() {
    tout << "#  ____   ____      _     _" << std::endl;
    tout << "# |  _ \\ |  _ \\    / \\   | |" << std::endl;
    tout << "# | |_| ||    /   / _ \\  | |__" << std::endl;
    tout << "# |____/ |_|\\_\\  /_/ \\_\\ |____|" << std::endl;
    tout << "#" << std::endl;
    tout << "# " << std::endl;
    tout << "# VERSION: " << DRAL_VERSION << std::endl;
    tout << "#" << std::endl;
    tout << "#" << std::endl;
}

void dumpStatus(int status) {
    if (status & GAMOV) tout << "GAME OVER  ";
    if (status & CNCLD)
        tout << "GAME CANCELED";
    else if ((status & RESIGN) && (status & WTM))
        tout << "BLACK RESIGNS";
    else if (status & RESIGN)
        tout << "WHITE RESIGNS";
    else if (status & REM)
        tout << "REMIS  ";
    else if (status & WWON)
        tout << "WHITE WON  ";
    else
        tout << "BLACK WON  ";
    tout << std::endl;
}

int runMain(int argc, char** argv) {
    GlobalGameOptions* options = GlobalGameOptions::getHandle();
    Controller* controller = Controller::getHandle();

    if (argc > 1 && std::strcmp(argv[1], "-xboard") == 0) {
        // The interface may ask for a move before its first "new": give it the initial
        // position, without a word on the protocol channel (the log is still off here).
        NullBuf sink;
        std::streambuf* old = std::cout.rdbuf(&sink);
        Board* board = Board::getHandle();
        board->initialize();
        board->gen(0, true);
        std::cout.rdbuf(old);
        tout.setLogging(options->logging);
        options->xboardMode = 1;
        XBoardInterface::getHandle()->run();
        return 0;
    }

    tout.setLogging(options->logging);
    title();
    controller->processCommand("new");

    std::string line;
    for (;;) {
        tout << "DRAL> ";
        tout.flush();
        if (!input::readLine(line, 79)) return 0;
        if (tout.getLogging()) tout.logfile() << line << std::endl;

        if (line == "xboard") {
            options->xboardMode = 1;
            std::cout << std::endl;
            if (tout.getLogging()) {
                tout.logfile() << "#" << std::endl;
                tout.logfile() << "# Switching to Winboard/XBoard Mode..." << std::endl;
                tout.logfile() << "#" << std::endl;
            }
            XBoardInterface::getHandle()->run();
            return 0;
        }

        try {
            controller->processCommand(line);
        } catch (const BadCmdException& e) {
            tout << "Error - " << e.what() << std::endl;
        }

        int status = controller->getStatus();
        if (status & GAMOV) dumpStatus(status);
        status = controller->getStatus();
        if (status & CNCLD) {
            tout << "Bye." << std::endl;
            return 0;
        }
        if (status & CHECK) tout << "CHECK!" << std::endl;
    }
}

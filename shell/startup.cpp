#include "shell/startup.h"

#include <omp.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <streambuf>
#include <string>

#include "board/board.h"
#include "search/eval.h"
#include "search/hash.h"
#include "search/kedb.h"
#include "search/phash.h"
#include "search/recognizer.h"
#include "shell/basic_stuff.h"
#include "shell/console.h"
#include "shell/controller.h"
#include "shell/input.h"
#include "shell/options.h"
#include "shell/pgnparse.h"
#include "shell/xboard.h"

namespace {

// What the console takes of a line; the rest of a longer one is skipped.
constexpr std::size_t MAX_CONSOLE_LINE = 79;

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

// Whether the address space has `bytes` more for private memory (reserved, never touched).
bool roomFor(std::size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    munmap(p, bytes);
    return true;
}

// The OpenMP runtime ends the process when it cannot create a thread for a
// parallel loop. Under a memory limit the team is cut so that the threads'
// stacks take at most half of the room still free; the tables get the rest.
void fitThreadsToMemoryLimit() {
    rlimit as{}, data{};
    if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur == RLIM_INFINITY && getrlimit(RLIMIT_DATA, &data) == 0 &&
        data.rlim_cur == RLIM_INFINITY)
        return;
    std::size_t stack = std::size_t(8) << 20, guard = 4096;
    pthread_attr_t attr;
    if (pthread_getattr_default_np(&attr) == 0) {
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_getguardsize(&attr, &guard);
        pthread_attr_destroy(&attr);
    }
    const int wanted = omp_get_max_threads();
    int threads = wanted;
    while (threads > 1 && !roomFor(2 * static_cast<std::size_t>(threads - 1) * (stack + guard))) --threads;
    if (threads < wanted) omp_set_num_threads(threads);
}

// While the objects after the Board are built, memory that runs out is taken
// from the hash tables: the larger one gives back half, down to 1024 entries each.
void giveBackTableMemory() {
    Board* b = Board::getHandle();
    Hash* tt = b->getTT();
    PHash* ptt = b->getPTT();
    const bool hashFirst = tt->getSize() >= ptt->getSize();
    if (hashFirst ? tt->shrink() || ptt->shrink() : ptt->shrink() || tt->shrink()) return;
    throw std::bad_alloc();
}

// Builds one object of the start-up; without the memory for it the engine cannot run.
template <typename F>
void build(const char* what, F construct) {
    try {
        construct();
    } catch (const std::bad_alloc&) {
        std::cout << "ERROR: not enough memory for the " << what << "." << std::endl;
        std::exit(1);
    }
}

// What the tables leave free at the end of start-up, for the commands' own buffers.
constexpr std::size_t COMMAND_ROOM = std::size_t(1) << 20;

}  // namespace

void startUp() {
    // The output stream exists already (it is built before every other object).
    build("endgame database", [] { KEDB::getHandle(); });  // empty, filled when the Controller loads the file

    fitThreadsToMemoryLimit();
    build("board", [] { Board::create(configuredSizes); });

    std::set_new_handler(giveBackTableMemory);
    build("controller", [] { Controller::getHandle(); });
    build("evaluation", [] { Eval::getHandle(); });
    build("PGN reader", [] { PGNParser::getHandle(); });
    build("protocol interface", [] { XBoardInterface::getHandle(); });
    build("recognizers", [] { RecogTable::getHandle(); });
    build("commands", [] {
        void* volatile room = ::operator new(COMMAND_ROOM);  // volatile: the pair is not elided
        ::operator delete(room);
    });
    // From here on a command that runs out of memory fails alone; the tables stay.
    std::set_new_handler(nullptr);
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
    line.reserve(MAX_CONSOLE_LINE);  // reading a line never needs memory
    for (;;) {
        tout << "DRAL> ";
        tout.flush();
        if (!input::readLine(line, MAX_CONSOLE_LINE)) return 0;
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

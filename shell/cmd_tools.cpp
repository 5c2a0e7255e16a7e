// Test tools for the engine's developer: "runepd" measures the engine on an EPD
// suite, "testmo" measures move ordering over a file of FEN positions.
#include "shell/tools.h"

#include <climits>
#include <iomanip>

#include "board/board.h"
#include "search/hash.h"
#include "search/search.h"
#include "shell/basic_stuff.h"
#include "shell/console.h"
#include "shell/controller.h"
#include "shell/options.h"
#include "shell/stringtools.h"

namespace {

// Far longer than any real EPD or FEN line; a longer one is bad input, not a
// reason to hold a whole binary file in memory.
constexpr std::size_t MAX_FILE_LINE = 65536;

const char* const RULE69 = "---------------------------------------------------------------------";
const char* const RULE78 = "------------------------------------------------------------------------------";

// A quotient whose divisor may be 0 (nothing searched, no cutoff, no time): 0 then.
double quotient(double num, double den) { return den > 0 ? num / den : 0.0; }

// The text of `id "..."`, when the line has one.
bool quotedId(const std::string& line, std::string& id) {
    const std::size_t p = line.find("id \"");
    if (p == std::string::npos) return false;
    const std::size_t start = p + 4;
    const std::size_t end = line.find('"', start);
    id = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return true;
}

bool parseEPD(std::string line, std::string& id, int& kind, std::vector<Move>& moves, Board* b, bool& setUp) {
    setUp = false;
    std::size_t blank = 0;
    for (int i = 0; i < 4; ++i) {
        blank = line.find(' ', blank + 1);
        if (blank == std::string::npos) return false;
    }
    std::string fen = line.substr(0, blank) + " 0 1";
    std::string ops = line.substr(blank + 1);
    if (!b->setupFEN(fen)) return false;
    setUp = true;
    b->gen(0, true);
    id.clear();
    kind = 0;
    moves.clear();
    std::string moveText;

    for (;;) {
        ops = trim(ops);
        const std::size_t sp = ops.find(' ');
        const std::size_t semi = ops.find(';');
        if (sp == std::string::npos || semi == std::string::npos) break;
        const std::string opcode = ops.substr(0, sp);
        // A semicolon before the blank leaves the operation without operand.
        const std::string operand = sp < semi ? ops.substr(sp + 1, semi - sp - 1) : std::string();
        if (opcode == "id") {
            id = operand;
        } else if (opcode == "am" || opcode == "bm") {
            if (kind != 0) return false;
            kind = opcode == "am" ? 1 : 2;
            moveText = operand;
        }
        ops.erase(0, semi + 2 < ops.size() ? semi + 2 : ops.size());
    }

    while (!moveText.empty()) {
        const std::size_t sp = moveText.find(' ');
        const std::string san = moveText.substr(0, sp);
        moveText.erase(0, sp == std::string::npos ? moveText.size() : sp + 1);
        int code = 0;
        const Move m = sanToMove(san, code, b);
        if (code != 0) return false;
        moves.push_back(m);
    }
    return true;
}

}  // namespace

bool parseEPDLine(std::string line, std::string& id, int& kind, std::vector<Move>& moves, Board* b) {
    bool setUp = false;
    return parseEPD(std::move(line), id, kind, moves, b, setUp);
}

bool openRegularFile(const std::string& path, std::ifstream& in) {
    if (!isRegularFile(path)) return false;
    in.open(path, std::ios::binary);
    return static_cast<bool>(in);
}

// ---- runepd ----
class Controller::CmdRunEPD : public Controller::Command {
public:
    CmdRunEPD() { names.push_back("runepd"); }
    const char* describtion() override { return "Run EPD Test suite. [HELP]"; }
    const char* details() override {
        return "- runepd [+] <filename> <time_in_secs> [ <position> ]\n"
               "- with filename    : name of file with EPD test suite\n"
               "-      time_in_secs: max. time to solve a position\n"
               "-      position    : dral will only examine position with Id containing the\n"
               "-                    substring <position>\n"
               "-      +           : add results to 'results.unl'\n"
               "- Example: 'runepd wac.epd 15 071' will run an test on WAC071 in wac.epd.\n";
    }
    void execute(std::string& args) override;
};

void Controller::CmdRunEPD::execute(std::string& args) {
    std::string word, rest;
    splitCommandLine(args, word, rest);
    const bool append = word == "+";
    std::string file = word;
    if (append) splitCommandLine(rest, file, rest);

    const std::size_t slash = file.find_last_of("\\/");
    const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    const std::string path = GlobalGameOptions::getHandle()->epdDirectory + file;

    std::string timeText, filter;
    splitCommandLine(rest, timeText, filter);
    if (filter.empty()) filter = "*";
    long long secs = readLong(timeText);
    if (secs < 1) throw BadCmdException("Illegal value for time.", 2);
    // The budget is kept in milliseconds in an int.
    if (secs > INT_MAX / 1000) secs = INT_MAX / 1000;
    const int timeMs = static_cast<int>(secs) * 1000;

    std::ifstream in;
    if (!openRegularFile(path, in)) throw BadCmdException("Couldn't open file.", 3);

    Controller* c = owner;
    c->baseTime = timeMs;
    c->timeMode = 0;

    std::ofstream loser("loser.epd", std::ios::binary | std::ios::trunc);
    std::string runName;
    std::ofstream runFile, results;
    if (append) {
        runName = base + timeDateString();
        runFile.open(runName, std::ios::binary | std::ios::trunc);
        results.open("results.unl", std::ios::binary | std::ios::app);
    }
    // Report no results that could never be written.
    if (!loser || (append && (!runFile || !results))) throw BadCmdException("Couldn't open file.", 3);

    Board* b = c->board;
    Search* s = c->search;
    int tried = 0, solved = 0, above9500 = 0;
    bool boardChanged = false;
    double unsolvedDepth = 0, totalNodes = 0, totalFailHighs = 0, totalFailHighsFirst = 0, solveMs = 0;

    std::string line;
    bool tooLong = false;
    for (int lineNo = 1; readFileLine(in, line, MAX_FILE_LINE, tooLong); ++lineNo) {
        if (line.empty()) continue;
        std::string lineId;
        if (filter != "*" && quotedId(line, lineId) && lineId.find(filter) == std::string::npos) continue;

        std::string id;
        int kind = 0;
        std::vector<Move> moves;
        bool setUp = false;
        const bool ok = !tooLong && parseEPD(line, id, kind, moves, b, setUp);
        boardChanged |= setUp;
        if (!ok) {
            tout << "ERROR IN " << path << std::endl;
            tout << "COULDN'T PARSE LINE " << lineNo << std::endl;
            tout << RULE69 << std::endl;
            continue;
        }
        if (kind == 0) {
            tout << "WARNING" << std::endl;
            tout << "DID NOT FIND AM OR BM IN LINE " << lineNo << "   SKIPPING" << std::endl;
            continue;
        }
        if (moves.empty()) {
            tout << "WARNING" << std::endl;
            tout << "NO MOVES IN LINE " << lineNo << "   SKIPPING" << std::endl;
            continue;
        }

        tout << std::endl << "    ***** POSITION: " << id << " *****" << std::endl << std::endl;
        tout << "EPD: " << line << std::endl << std::endl;

        int depth = 0, solveTime = -1;
        const int score = s->think(timeMs, &depth, false, 500, &moves, &solveTime, kind == 2);
        b->gen(0, true);
        const Move best = s->getBestMove();
        totalNodes += static_cast<double>(s->nodes + s->qnodes);
        totalFailHighs += static_cast<double>(s->failHighs);
        totalFailHighsFirst += static_cast<double>(s->failHighsFirst);
        if (score > 9500) ++above9500;
        if (solveTime != -1) solveMs += solveTime;

        tout << std::endl;
        ++tried;
        tout << "TEST SUITE NO." << tried << "   ID = " << id << std::endl << std::endl;
        tout << "TYPE        = " << (kind == 1 ? "avoid move" : "best move") << std::endl;
        tout << "MOVELIST    = ";
        bool listed = false;
        for (const Move& m : moves) {
            tout << m << " ";
            listed |= best == m;
        }
        tout << std::endl;
        tout << "ENGINE MOVE = " << best << std::endl;
        tout << "STATUS      = ";
        if (listed == (kind == 2)) {
            tout << "SUCCESS :)" << std::endl;
            if (append) runFile << solveTime << std::endl;
            tout << RULE69 << std::endl;
            ++solved;
        } else {
            tout << "NO SUCCESS :(" << std::endl;
            loser << line << std::endl;
            if (append) runFile << -1 << std::endl;
            unsolvedDepth += depth;
            tout << RULE69 << std::endl;
        }
    }
    in.close();
    loser.close();
    if (append) runFile.close();
    if (boardChanged) c->followBoard();

    const int unsolved = tried - solved;
    const double averageDepth = quotient(unsolvedDepth, unsolved);
    tout << std::endl << std::endl << "STATISTIC FOR " << path << std::endl << std::endl;
    tout << "SCORE                        = " << solved << "/" << tried << std::endl;
    tout << "AVER. DEPTH IN UNSOLVED POS. = ";
    if (unsolved >= 1 && averageDepth > 0)
        tout << averageDepth;
    else
        tout << "-";
    tout << std::endl;
    tout << "TIME                         = " << std::setprecision(2) << solveMs / 1000.0 << std::endl;
    tout << std::endl << "Loser-positions written to 'loser.epd'." << std::endl;

    if (append) {
        results << std::fixed << std::setprecision(2);
        results << base << "||dral|" << DRAL_VERSION << "|" << b->getTT()->getSize() / 1048576 << "||"
                << dateString() << "|" << tried << "|" << solved << "|" << secs << "|";
        if (unsolved >= 1 && averageDepth > 0) results << averageDepth;
        results << "|" << quotient(totalNodes, tried) << "|" << solveMs / 1000.0 << "|" << above9500 << "|"
                << quotient(totalFailHighsFirst, totalFailHighs) * 100 << "|" << runName << std::endl;
        results.close();
        tout << "Result appended to 'results.unl'." << std::endl;
    }
}

// ---- testmo ----
class Controller::CmdTestMO : public Controller::Command {
public:
    CmdTestMO() { names.push_back("testmo"); }
    const char* describtion() override { return "Test move ordering. [HELP]"; }
    const char* details() override {
        return "- testmo <file_name> <d> \n"
               "- with file_name: name of a file containing test positions\n"
               "-      d        : generate trees with depths d\n";
    }
    void execute(std::string& args) override;
};

void Controller::CmdTestMO::execute(std::string& args) {
    std::string file, rest;
    splitCommandLine(args, file, rest);
    const std::string path = GlobalGameOptions::getHandle()->fenDirectory + file;
    long long depthArg = readLong(rest);
    if (depthArg <= 0) throw BadCmdException("Illegal value for depth.", 2);
    if (depthArg > Search::MAX_SEARCH_DEPTH) depthArg = Search::MAX_SEARCH_DEPTH;
    const int d = static_cast<int>(depthArg);

    std::ifstream in;
    if (!openRegularFile(path, in)) throw BadCmdException("Couldn't open file.", 3);

    Controller* c = owner;
    Board* b = c->board;
    Search* s = c->search;
    int timeMs = 0, positions = 0;
    double firstCutoffs = 0, cutoffs = 0, qnodes = 0, nodes = 0;

    std::string line;
    bool tooLong = false;
    for (int lineNo = 1; readFileLine(in, line, MAX_FILE_LINE, tooLong); ++lineNo) {
        if (line.empty()) continue;
        if (tooLong || !b->setupFEN(line)) {
            // Whatever was searched before, the extensions end up on.
            s->setOptExtensions(true);
            if (positions > 0) c->followBoard();
            throw BadCmdException("Illegal FEN position in " + path + ", line " + std::to_string(lineNo), 3);
        }
        s->setOptExtensions(false);
        const int t0 = time_in_ms();
        int depth = 0, solveTime = -1;
        s->think(1800000, &depth, false, d, nullptr, &solveTime, true);
        timeMs += static_cast<int>(msSince(t0));
        s->setOptExtensions(true);
        b->gen(0, true);

        ++positions;
        firstCutoffs += static_cast<double>(s->failHighsFirst);
        cutoffs += static_cast<double>(s->failHighs);
        qnodes += static_cast<double>(s->qnodes);
        nodes += static_cast<double>(s->nodes);
    }
    in.close();
    if (positions > 0) c->followBoard();

    tout << std::endl << RULE78 << std::endl << "RESULTS:" << std::endl;
    tout << std::fixed << std::setprecision(1) << std::right << std::endl;
    tout << "FEN filename                   = " << path << std::endl;
    tout << "Searched with depth            = " << d << std::endl;
    tout << "#Positions                     = " << positions << std::endl;
    tout << "Average Nodes (w/o quiescence) = " << quotient(nodes, positions) << std::endl;
    tout << "Average Nodes (quiescence)     = " << quotient(qnodes, positions) << std::endl;
    tout << std::setprecision(2);
    tout << "Beta cutoffs on first move     = " << quotient(firstCutoffs, cutoffs) * 100 << "%" << std::endl;
    tout << "NPS                            = " << quotient(nodes + qnodes, timeMs) * 1000 << " N/sec" << std::endl;
    tout << "Total time used                = " << timeMs / 1000 << " sec" << std::endl;
    tout << RULE78 << std::endl << std::endl;
}

void registerToolCommands(Controller* controller) {
    Controller::Command* cmds[] = {new Controller::CmdRunEPD(), new Controller::CmdTestMO()};
    for (Controller::Command* cmd : cmds) controller->registerCommand(cmd);
}

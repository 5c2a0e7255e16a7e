// Test tools for the engine's developer: "runepd" measures the engine on an EPD
// suite, "testmo" measures move ordering over a file of FEN positions.
#include "shell/tools.h"

#include <climits>
#include <iomanip>

#include "board/board.h"
#include "search/hash.h"
#include "search/search.h"
#include "shell/basic_stuff.h"
#include "shell/commands.h"
#include "shell/console.h"
#include "shell/controller.h"
#include "shell/options.h"
#include "shell/stringtools.h"

namespace {

// Far longer than any real EPD or FEN line; a longer one is bad input, not a
// reason to hold a whole binary file in memory.
constexpr std::size_t MAX_FILE_LINE = 65536;

// A search score above this: the engine sees the position as won beyond doubt.
constexpr int DECISIVE_SCORE = 9500;
// "testmo" searches to its depth: half an hour is only an outer bound.
constexpr int TESTMO_TIME_MS = 1800000;

const char* const CANNOT_OPEN_MESSAGE = "Couldn't open file.";
const char* const LOSER_FILE = "loser.epd";
const char* const RESULTS_FILE = "results.unl";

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
    kind = EPD_NO_MOVES;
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
            if (kind != EPD_NO_MOVES) return false;
            kind = opcode == "am" ? EPD_AVOID_MOVES : EPD_BEST_MOVES;
            moveText = operand;
        }
        ops.erase(0, semi + 2 < ops.size() ? semi + 2 : ops.size());
    }

    while (!moveText.empty()) {
        const std::size_t sp = moveText.find(' ');
        const std::string san = moveText.substr(0, sp);
        moveText.erase(0, sp == std::string::npos ? moveText.size() : sp + 1);
        int code = SAN_FOUND;
        const Move m = sanToMove(san, code, b);
        if (code != SAN_FOUND) return false;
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

namespace {

// The arguments of a run: [+] <file> <seconds> [<id filter>].
struct EpdRunArgs {
    bool append = false;  // "+": the per-run file and "results.unl" too
    std::string base;     // the suite's file name without its directory
    std::string path;     // the suite as it is opened
    std::string filter;   // "*", or a text each searched id must contain
    long long secs = 0;   // per position, as given
    int timeMs = 0;       // per position, as searched
};

// The files a run writes: "loser.epd", and with "+" the solve times of this run
// and the line of "results.unl".
struct EpdResultFiles {
    std::string runName;
    OutFile loser, runFile, results;
};

// One line of the suite as read.
struct EpdPosition {
    std::string id;
    int kind = EPD_NO_MOVES;
    std::vector<Move> moves;
};

struct EpdTotals {
    int tried = 0, solved = 0, decisive = 0;
    double unsolvedDepth = 0, nodes = 0, failHighs = 0, failHighsFirst = 0, solveMs = 0;
};

EpdRunArgs readRunArgs(const std::string& args) {
    EpdRunArgs run;
    std::string word, rest;
    splitCommandLine(args, word, rest);
    run.append = word == "+";
    std::string file = word;
    if (run.append) splitCommandLine(rest, file, rest);

    const std::size_t slash = file.find_last_of("\\/");
    run.base = slash == std::string::npos ? file : file.substr(slash + 1);
    run.path = GlobalGameOptions::getHandle()->epdDirectory + file;

    std::string timeText;
    splitCommandLine(rest, timeText, run.filter);
    if (run.filter.empty()) run.filter = "*";
    run.secs = readLong(timeText);
    if (run.secs < 1) throw BadCmdException("Illegal value for time.", BAD_SYNTAX);
    // The budget is kept in milliseconds in an int.
    if (run.secs > INT_MAX / 1000) run.secs = INT_MAX / 1000;
    run.timeMs = static_cast<int>(run.secs) * 1000;
    return run;
}

BadCmdException cannotWrite(const std::string& name) {
    return BadCmdException("Couldn't write file '" + name + "'.", FILE_ERROR);
}

// Report no results that could never be written, and test every result file
// before any is emptied or made: a refused run leaves the files and the clock
// as they were. A suite among them would be emptied (or written) before it is
// read, so a run on it is refused too. What the names lead to is judged again
// once all are open, before any is emptied: a name may reach one of them only
// then (a link to a file the run makes, /proc/self/fd/N).
void openResultFiles(const EpdRunArgs& run, const FileId* suite, EpdResultFiles& files) {
    files.runName = run.append ? run.base + timeDateString() : std::string();
    std::vector<std::string> names{LOSER_FILE};
    std::vector<std::string> kinds{"loser file"};
    std::vector<OutFile*> outs{&files.loser};
    if (run.append) {
        names.insert(names.end(), {files.runName, RESULTS_FILE});
        kinds.insert(kinds.end(), {"solve-time file", "results file"});
        outs.insert(outs.end(), {&files.runFile, &files.results});
    }
    for (const std::string& name : names)
        if (!isWritableAsFile(name)) throw cannotWrite(name);
    refuseReadingWhatIsWritten(run.path, "suite", names, "the run");
    // Nor is a result written over a log, standard output, or another result.
    for (std::size_t i = 0; i < names.size(); ++i)
        refuseWritingOverWhatIsUsed(names[i], kinds[i] + " '" + names[i] + "'",
                                    std::vector<std::string>(names.begin(), names.begin() + i), "the run");

    std::vector<HeldFile> held;
    const std::vector<const OutFile*> mine(outs.begin(), outs.end());
    try {
        for (std::size_t i = 0; i < names.size(); ++i) {
            const WriteMode mode = outs[i] == &files.results ? WriteMode::Append : WriteMode::Truncate;
            FileId id;
            if (!outs[i]->openKept(names[i], mode) || !outs[i]->fileId(id)) throw cannotWrite(names[i]);
            held.push_back({names[i], id});
        }
        if (suite) refuseReadingHeld(*suite, "suite", held, "the run", mine);
        for (std::size_t i = 0; i < held.size(); ++i)
            refuseWritingOverHeld(held[i].id, kinds[i] + " '" + names[i] + "'",
                                  std::vector<HeldFile>(held.begin(), held.begin() + i), "the run", mine);
    } catch (const BadCmdException&) {
        for (OutFile* out : outs) out->discard();
        throw;
    }
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!outs[i]->emptyFile()) throw cannotWrite(names[i]);
}

// Whether the line read is a position to search; if not, says why.
bool searchable(bool parsed, const EpdPosition& pos, const std::string& path, int lineNo) {
    if (!parsed) {
        tout << "ERROR IN " << path << std::endl;
        tout << "COULDN'T PARSE LINE " << lineNo << std::endl;
        tout << RULE69 << std::endl;
        return false;
    }
    if (pos.kind == EPD_NO_MOVES) {
        tout << "WARNING" << std::endl;
        tout << "DID NOT FIND AM OR BM IN LINE " << lineNo << "   SKIPPING" << std::endl;
        return false;
    }
    if (pos.moves.empty()) {
        tout << "WARNING" << std::endl;
        tout << "NO MOVES IN LINE " << lineNo << "   SKIPPING" << std::endl;
        return false;
    }
    return true;
}

// Searches the position set up from `line` and reports whether the engine's move
// solves it; the ply-0 list is made to fit the Board again.
void searchPosition(Controller* c, const EpdRunArgs& run, const std::string& line, const EpdPosition& pos,
                    EpdResultFiles& files, EpdTotals& totals) {
    Board* b = c->board;
    Search* s = c->search;
    tout << std::endl << "    ***** POSITION: " << pos.id << " *****" << std::endl << std::endl;
    tout << "EPD: " << line << std::endl << std::endl;

    const bool bestMoves = pos.kind == EPD_BEST_MOVES;
    int depth = 0, solveTime = -1;
    const int score = s->think(run.timeMs, &depth, false, NO_DEPTH_LIMIT, &pos.moves, &solveTime, bestMoves);
    b->gen(0, true);
    const Move best = s->getBestMove();
    totals.nodes += static_cast<double>(s->nodes + s->qnodes);
    totals.failHighs += static_cast<double>(s->failHighs);
    totals.failHighsFirst += static_cast<double>(s->failHighsFirst);
    if (score > DECISIVE_SCORE) ++totals.decisive;
    if (solveTime != -1) totals.solveMs += solveTime;

    tout << std::endl;
    ++totals.tried;
    tout << "TEST SUITE NO." << totals.tried << "   ID = " << pos.id << std::endl << std::endl;
    tout << "TYPE        = " << (pos.kind == EPD_AVOID_MOVES ? "avoid move" : "best move") << std::endl;
    tout << "MOVELIST    = ";
    bool listed = false;
    for (const Move& m : pos.moves) {
        tout << m << " ";
        listed |= best == m;
    }
    tout << std::endl;
    tout << "ENGINE MOVE = " << best << std::endl;
    tout << "STATUS      = ";
    if (listed == bestMoves) {
        tout << "SUCCESS :)" << std::endl;
        if (run.append) files.runFile << solveTime << std::endl;
        ++totals.solved;
    } else {
        tout << "NO SUCCESS :(" << std::endl;
        files.loser << line << std::endl;
        if (run.append) files.runFile << -1 << std::endl;
        totals.unsolvedDepth += depth;
    }
    tout << RULE69 << std::endl;
}

// The statistics of the run, and with "+" its line of "results.unl".
void reportRun(const EpdRunArgs& run, const EpdTotals& totals, EpdResultFiles& files, const Board* b) {
    const int unsolved = totals.tried - totals.solved;
    const double averageDepth = quotient(totals.unsolvedDepth, unsolved);
    const bool depthKnown = unsolved >= 1 && averageDepth > 0;
    tout << std::endl << std::endl << "STATISTIC FOR " << run.path << std::endl << std::endl;
    tout << "SCORE                        = " << totals.solved << "/" << totals.tried << std::endl;
    tout << "AVER. DEPTH IN UNSOLVED POS. = ";
    if (depthKnown)
        tout << averageDepth;
    else
        tout << "-";
    tout << std::endl;
    tout << "TIME                         = " << std::setprecision(2) << totals.solveMs / 1000.0 << std::endl;
    tout << std::endl << "Loser-positions written to 'loser.epd'." << std::endl;
    if (!run.append) return;

    OutFile& results = files.results;
    results << std::fixed << std::setprecision(2);
    results << run.base << "||dral|" << DRAL_VERSION << "|" << b->getTT()->getSize() / 1048576 << "||"
            << dateString() << "|" << totals.tried << "|" << totals.solved << "|" << run.secs << "|";
    if (depthKnown) results << averageDepth;
    results << "|" << quotient(totals.nodes, totals.tried) << "|" << totals.solveMs / 1000.0 << "|"
            << totals.decisive << "|" << quotient(totals.failHighsFirst, totals.failHighs) * 100 << "|"
            << files.runName << std::endl;
    results.close();
    tout << "Result appended to 'results.unl'." << std::endl;
}

}  // namespace

void Controller::CmdRunEPD::execute(std::string& args) {
    const EpdRunArgs run = readRunArgs(args);
    std::ifstream in;
    if (!openRegularFile(run.path, in)) throw BadCmdException(CANNOT_OPEN_MESSAGE, FILE_ERROR);
    FileId suite;
    const bool suiteKnown = fileIdOfPath(run.path, suite);
    EpdResultFiles files;
    openResultFiles(run, suiteKnown ? &suite : nullptr, files);

    Controller* c = owner;
    c->baseTime = run.timeMs;
    c->timeMode = TIME_PER_MOVE;

    EpdTotals totals;
    bool boardChanged = false;
    std::string line;
    bool tooLong = false;
    for (int lineNo = 1; readFileLine(in, line, MAX_FILE_LINE, tooLong); ++lineNo) {
        if (line.empty()) continue;
        std::string lineId;
        if (run.filter != "*" && quotedId(line, lineId) && lineId.find(run.filter) == std::string::npos) continue;
        EpdPosition pos;
        bool setUp = false;
        const bool parsed = !tooLong && parseEPD(line, pos.id, pos.kind, pos.moves, c->board, setUp);
        boardChanged |= setUp;
        if (searchable(parsed, pos, run.path, lineNo)) searchPosition(c, run, line, pos, files, totals);
    }
    in.close();
    files.loser.close();
    if (run.append) files.runFile.close();
    if (boardChanged) c->followBoard();
    reportRun(run, totals, files, c->board);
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
    if (depthArg <= 0) throw BadCmdException("Illegal value for depth.", BAD_SYNTAX);
    if (depthArg > Search::MAX_SEARCH_DEPTH) depthArg = Search::MAX_SEARCH_DEPTH;
    const int d = static_cast<int>(depthArg);

    std::ifstream in;
    if (!openRegularFile(path, in)) throw BadCmdException(CANNOT_OPEN_MESSAGE, FILE_ERROR);
    refuseReadingWhatIsWritten(path, "FEN file");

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
            throw BadCmdException("Illegal FEN position in " + path + ", line " + std::to_string(lineNo),
                                  FILE_ERROR);
        }
        s->setOptExtensions(false);
        const int t0 = time_in_ms();
        int depth = 0, solveTime = -1;
        s->think(TESTMO_TIME_MS, &depth, false, d, nullptr, &solveTime, true);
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
    controller->registerCommands({new Controller::CmdRunEPD(), new Controller::CmdTestMO()});
}

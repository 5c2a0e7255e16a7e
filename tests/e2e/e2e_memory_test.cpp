// The real binary under address-space limits from too little to start up to plenty:
// it never aborts. Either it ends at start-up with code 1 and a line saying what it
// had not enough memory for, or it starts (the hash tables as large as fit) and
// plays; a command that runs out of memory fails alone and the game goes on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "support/dral_names.h"

#if !defined(__SANITIZE_ADDRESS__)
// AddressSanitizer reserves far more address space than these limits allow.

namespace {

// From below what the process image needs to above what the largest tables here
// take with the threads of the table building: no number of this machine counts.
std::vector<long> limitsKb() {
    std::vector<long> limits;
    for (long kb = 4000; kb <= 128000; kb += 4000) limits.push_back(kb);
    for (long kb : {160000L, 192000L, 256000L}) limits.push_back(kb);
    return limits;
}

std::string lastLine(const std::string& text) {
    std::size_t end = text.size();
    if (end > 0 && text[end - 1] == '\n') --end;
    const std::size_t begin = text.rfind('\n', end == 0 ? 0 : end - 1);
    return text.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin == std::string::npos ? 0 : begin + 1));
}

struct Outcome {
    int started = 0;  // exit code 0
    int refused = 0;  // exit code 1 at start-up
};

// One run under the limit: no signal, and a start-up refusal says why.
// False when the limit is below what the loader needs to map the program at all.
bool checkRun(const RunResult& r, long kb, const std::string& what, const std::string& startedMark, Outcome& o) {
    const std::string where = what + " at " + std::to_string(kb) + " kB";
    EXPECT_FALSE(r.timedOut) << where;
    if (r.exitCode == 127 && r.out.empty()) return false;  // exec or the dynamic loader gave up
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << where << ": exit " << r.exitCode << "\n" << r.err;
    EXPECT_EQ(r.err, "") << where;
    if (r.exitCode == 1) {
        ++o.refused;
        EXPECT_NE(r.out.find("not enough memory"), std::string::npos) << where << "\n" << r.out;
        EXPECT_EQ(lastLine(r.out).rfind("ERROR: ", 0), 0u) << where << "\n" << r.out;
    } else if (r.exitCode == 0) {
        ++o.started;
        EXPECT_NE(r.out.find(startedMark), std::string::npos) << where << "\n" << r.out;
    }
    return true;
}

}  // namespace

struct Config {
    const char* what;
    const char* ini;      // nullptr: no dral.ini
    const char* threads;  // OMP_NUM_THREADS; nullptr: the runtime's choice
    bool protocol;
};

const Config kConfigs[] = {
    {"defaults", nullptr, nullptr, false},
    {"2047M hash", "[Hash]\nSize=2047M\n", nullptr, false},
    {"2047M hash, one thread", "[Hash]\nSize=2047M\n", "1", false},
    {"2047M pawn hash", "[PawnHash]\nSize=2047M\n", nullptr, false},
    {"64M hash", "[Hash]\nSize=64M\n", nullptr, false},
    {"2047M hash, protocol", "[Hash]\nSize=2047M\n", nullptr, true},
};

// OMP_NUM_THREADS for the engines started while it lives.
class ThreadsEnv {
public:
    explicit ThreadsEnv(const char* value) {
        const char* old = std::getenv("OMP_NUM_THREADS");
        had = old != nullptr;
        if (had) saved = old;
        if (value) ::setenv("OMP_NUM_THREADS", value, 1);
    }
    ~ThreadsEnv() {
        if (had)
            ::setenv("OMP_NUM_THREADS", saved.c_str(), 1);
        else
            ::unsetenv("OMP_NUM_THREADS");
    }

private:
    bool had;
    std::string saved;
};

class MemoryLimitSweep : public ::testing::TestWithParam<int> {};

TEST_P(MemoryLimitSweep, StartsOrSaysWhatItHadNoMemoryFor) {
    const Config& c = kConfigs[GetParam()];
    const std::string dir = makeScratchDir(testName());
    if (c.ini) writeFile(dir + "/dral.ini", c.ini);
    ThreadsEnv threads(c.threads);
    Outcome o;
    for (long kb : limitsKb()) {
        // At the console a search and a board; in the protocol a forced move.
        RunResult r = c.protocol ? runDral(dir, "xboard\nprotover 2\nforce\ne2e4\nquit\n", {"-xboard"}, dral_test::kHangBoundMs / 1000, kb)
                                 : runDral(dir, "dd i\nd\nquit\n", {}, dral_test::kHangBoundMs / 1000, kb);
        checkRun(r, kb, c.what, c.protocol ? "feature " : "GAME OVER  GAME CANCELED\nBye.\n", o);
        if (!c.protocol && r.exitCode == 0) {
            EXPECT_EQ(countOf(r.out, "BLACK TO MOVE  No# 1\n"), 1) << c.what << " at " << kb << " kB";
        }
    }
    // The sweep spans both sides of the least memory the engine starts with.
    EXPECT_GT(o.refused, 0) << c.what;
    EXPECT_GT(o.started, 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Configs, MemoryLimitSweep, ::testing::Range(0, static_cast<int>(std::size(kConfigs))));

TEST(MemoryLimit, AFileTooLargeForTheMemoryFailsTheCommandAndTheGameGoesOn) {
    // Eight tag values of 1 MiB, the longest a token may be: the PGN reader holds
    // them all, which a started engine near its least memory has not got, and
    // with plenty it has.
    const std::string dir = makeScratchDir(testName());
    std::string tags;
    for (char c = 'A'; c < 'I'; ++c) tags += std::string("[") + c + " \"" + std::string(1 << 20, c) + "\"]\n";
    writeFile(dir + "/big.pgn", tags + "[Result \"*\"]\n\n1. e4 *\n");
    Outcome o;
    int failedCommands = 0;
    for (long kb : limitsKb()) {
        RunResult r = runDral(dir, "m e2e4\nPGN big.pgn\nd\nquit\n", {}, dral_test::kHangBoundMs / 1000, kb);
        if (!checkRun(r, kb, "big PGN", "GAME OVER  GAME CANCELED\nBye.\n", o) || r.exitCode != 0) continue;
        const std::size_t error = r.out.find("DRAL> Error - Out of memory\nDRAL> ");
        if (error == std::string::npos) continue;
        ++failedCommands;
        // The game from before the command: White's pawn on e4, Black to move.
        EXPECT_NE(r.out.find("BLACK TO MOVE  No# 1", error), std::string::npos) << kb << "\n" << r.out;
    }
    EXPECT_GT(failedCommands, 0);
    EXPECT_GT(o.started, failedCommands);  // with enough memory the file is read
}

#endif

// Limits through the real binary: the game's 512 plies on every move path, hash
// tables that do not fit in memory, and start-up files that are no proper files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/child_process.h"
#include "support/dral_names.h"

namespace {

const std::string kFull = "Illegal move -- the game is 512 plies long";

std::string scratch(const std::string& name, bool withKedb = true) {
    return makeScratchDir("Bounds-" + name, withKedb);
}

// The 512 plies of tests/data/game512.txt, each line prefixed.
std::string game512(const std::string& prefix) {
    std::istringstream in(readFile(std::string(DRAL_TEST_DATA) + "/game512.txt"));
    std::string move, out;
    int n = 0;
    while (in >> move) {
        out += prefix + move + "\n";
        ++n;
    }
    EXPECT_EQ(n, 512);
    return out;
}

std::string repeat(const std::string& line, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += line;
    return s;
}

}  // namespace

TEST(GameBound, EveryConsoleMovePathStopsAt512PliesPlayed) {
    // The game of 512 plies is accepted move by move; then "m", "go" and "dd i"
    // all refuse, and one take back makes room for one move again.
    RunResult r = runDral(scratch("console"), "new\n" + game512("m ") +
                                                  "m a2a3\ngo\ndd i\nd\nundo\nd\nst 1\ngo\nd\nquit\n");
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(countOf(r.out, "Error - " + kFull), 3);
    EXPECT_EQ(countOf(r.out, "Error - "), 3);
    EXPECT_EQ(countOf(r.out, "TO MOVE  No# 512"), 2);
    EXPECT_EQ(countOf(r.out, "TO MOVE  No# 511"), 1);
}

TEST(GameBound, CountsPliesFromTheSetUpNotTheMoveNumber) {
    // Move number 600 is stored as the latest set-up ply the history allows; the
    // game from there still has its 512 plies, played here by "dd i" (the bare
    // kings' draw does not stop it).
    RunResult r = runDral(scratch("setup"), "sb 4k3/8/8/8/8/8/8/4K3 w - - 0 600\nm e1e2\n" +
                                                repeat("dd i\n", 520) + "go\nd\nquit\n");
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    // One "m" and 511 "dd i" fit; 9 "dd i" and the "go" are refused.
    EXPECT_EQ(countOf(r.out, "Error - " + kFull), 10);
    EXPECT_EQ(countOf(r.out, "Error - "), 10);
    EXPECT_NE(r.out.find("No# 1023"), std::string::npos);
}

TEST(GameBound, TheProtocolAnswersWithAnErrorAndMakesNoMove) {
    RunResult r = runDral(scratch("xboard"), "xboard\nprotover 2\nnew\nforce\n" + game512("") +
                                                 "a2a3\ngo\nquit\n",
                          {"-xboard"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("Illegal move (" + kFull + "): a2a3"), std::string::npos);
    EXPECT_NE(r.out.find("Error (" + kFull + "): go"), std::string::npos);
    EXPECT_EQ(countOf(r.out, "\nmove "), 0);
}

#if !defined(__SANITIZE_ADDRESS__)
// AddressSanitizer reserves far more address space than the limit allows.
TEST(HashAllocation, HalvesTheTablesUntilTheyFitTheMemoryLimit) {
    const std::string dir = scratch("ulimit");
    writeFile(dir + "/dral.ini", "[Hash]\nSize=2047M\n[PawnHash]\nSize=1500M\n");
    const std::string cmd = "cd '" + dir + "' && ulimit -v 400000 && echo quit | '" + DRAL_BINARY +
                            "' > out.txt 2>&1; echo $? > rc.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string out = readFile(dir + "/out.txt");
    EXPECT_EQ(readFile(dir + "/rc.txt"), "0\n") << out;
    EXPECT_NE(out.find("Allocating  1048576 kBytes for hash ... FAILED: not enough memory\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("kBytes for hash ... OK\n"), std::string::npos);
    EXPECT_NE(out.find("kBytes for pawn hash ... OK\n"), std::string::npos);
    EXPECT_NE(out.find("Bye."), std::string::npos);
}
#endif

TEST(StartupFiles, AKedbThatIsNoWholeTableStopsTheStart) {
    struct Case {
        const char* what;
        void (*make)(const std::string& path);
        const char* says;
    };
    const Case cases[] = {
        {"directory", [](const std::string& p) { ::mkdir(p.c_str(), 0755); }, "Couldn't open kedb.kpk"},
        {"fifo", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }, "Couldn't open kedb.kpk"},
        {"empty", [](const std::string& p) { writeFile(p, ""); },
         "kedb.kpk has the wrong size: 0 bytes, it needs 32768"},
        {"one-byte", [](const std::string& p) { writeFile(p, "x"); },
         "kedb.kpk has the wrong size: 1 byte, it needs 32768"},
        {"truncated", [](const std::string& p) { writeFile(p, std::string(32767, '\xff')); },
         "kedb.kpk has the wrong size: 32767 bytes, it needs 32768"},
        {"long", [](const std::string& p) { writeFile(p, std::string(32769, '\0')); },
         "kedb.kpk has the wrong size: 32769 bytes, it needs 32768"},
    };
    for (const Case& c : cases) {
        const std::string dir = scratch(std::string("kedb-") + c.what, false);
        c.make(dir + "/kedb.kpk");
        RunResult r = runDral(dir, "quit\n");
        ASSERT_FALSE(r.timedOut) << c.what;
        EXPECT_EQ(r.exitCode, 1) << c.what;
        EXPECT_NE(r.out.find("Loading kedb.kpk ... \n" + std::string(47, '!') + "\nERROR in kedb\n" + c.says +
                             "\nDral can't play with full strength now ... \n"),
                  std::string::npos)
            << c.what << "\n"
            << r.out;
        EXPECT_EQ(r.out.find("DRAL> "), std::string::npos) << c.what;
    }
}

namespace {

// The log of a run started through sh in a fresh folder with the redirections
// given. With unshare options given, it runs in a mount namespace of its own
// with an empty /dev, where devNull (a shell command) may put a file at /dev/null.
std::string logOfRun(const std::string& name, const std::string& redirect,
                     const std::vector<std::string>& unshare = {}, const std::string& devNull = "") {
    const std::string dir = scratch(name);
    writeFile(dir + "/script", "d\nm e2e4\nquit\n");
    std::string run = "exec \"$0\" " + redirect;
    std::string program = "/bin/sh";
    std::vector<std::string> args;
    if (!unshare.empty()) {
        program = "/usr/bin/unshare";
        args = unshare;
        args.push_back("/bin/sh");
        run = "mount -t tmpfs none /dev && ! test -e /dev/null && " + devNull + run;
    }
    args.insert(args.end(), {"-c", run, DRAL_BINARY});
    dral_test::ChildProcess child;
    EXPECT_TRUE(child.start(program, args, dir, dral_test::ChildProcess::Streams::MergedOutput));
    const int status = child.waitExit(dral_test::kHangBoundMs);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << " " << status << child.out();
    return readFile(dir + "/dral.log");
}

// Whatever of descriptors 0-2 is closed at start, the log takes no console output
// in its place: it holds what a run with all three open leaves.
void expectClosedDescriptorsTakenByNoFile(const std::vector<std::string>& unshare, const std::string& devNull = "") {
    struct Case {
        const char* what;
        const char* redirect;  // the run's redirections, as the shell writes them
        const char* like;      // the run with the descriptors open that it must match
    };
    const Case cases[] = {
        {"out", "<script >&-", "<script >/dev/null"},
        {"err", "<script 2>&-", "<script 2>/dev/null"},
        {"outerr", "<script >&- 2>&-", "<script >/dev/null 2>&1"},
        {"in", "<&-", "</dev/null"},
        {"inerr", "<&- 2>&-", "</dev/null 2>/dev/null"},
        {"all", "<&- >&- 2>&-", "</dev/null >/dev/null 2>&1"},
    };
    for (const Case& c : cases) {
        const std::string log = logOfRun(std::string("closed-") + c.what, c.redirect, unshare, devNull);
        EXPECT_EQ(log, logOfRun(std::string("open-") + c.what, c.like)) << c.what;
        EXPECT_EQ(countOf(log, "VERSION"), 1) << c.what;
    }
}

}  // namespace

TEST(StartupFiles, ClosedStandardDescriptorsAreTakenByNoFile) { expectClosedDescriptorsTakenByNoFile({}); }

TEST(StartupFiles, ClosedStandardDescriptorsAreTakenByNoFileWithoutDevNull) {
    // A mount namespace needs root, or else a user namespace of its own.
    for (const std::vector<std::string>& unshare : {std::vector<std::string>{"-m"}, {"-r", "-m"}}) {
        std::string probe = "/usr/bin/unshare";
        for (const std::string& option : unshare) probe += " " + option;
        probe += " /bin/sh -c 'mount -t tmpfs none /dev && ! test -e /dev/null' 2>/dev/null";
        if (std::system(probe.c_str()) != 0) continue;
        expectClosedDescriptorsTakenByNoFile(unshare);
        // A file at /dev/null is no placeholder: its line is never read.
        expectClosedDescriptorsTakenByNoFile(unshare, "echo d >/dev/null && ");
        return;
    }
    GTEST_SKIP() << "no mount namespace here (unshare -m needs root or user namespaces); "
                    "StandardDescriptors.ClosedOnesAreHeldSoNoFileTakesThem tests the fallback in process";
}

TEST(StartupFiles, ADralIniThatIsADirectoryReadsAsMissing) {
    const std::string dir = scratch("inidir");
    ::mkdir((dir + "/dral.ini").c_str(), 0755);
    RunResult r = runDral(dir, "quit\n");
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("Loading data from dral.ini ...\nERROR IN dral.ini\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("COULDN'T READ Hash.Size - USING DEFAULT"), std::string::npos);
}

// A sparse dral.ini whose second line is 1 GiB of NULs: that line is rejected with
// its warning, and the lines around it still set the tables. Under a memory limit
// far below the line's size too, where keeping the line would fail.
TEST(StartupFiles, AHugeDralIniLineIsRejectedAndTheOtherLinesCount) {
    const std::string dir = scratch("inihuge");
    const std::string ini = dir + "/dral.ini";
    writeFile(ini, "[Hash]\nx");
    ASSERT_EQ(::truncate(ini.c_str(), 1LL << 30), 0);
    {
        std::ofstream f(ini, std::ios::binary | std::ios::app);
        f << "\nSize=1M\n[PawnHash]\nSize=1M\n";
    }
#if defined(__SANITIZE_ADDRESS__)
    const long limitKb = 0;  // AddressSanitizer reserves far more address space
#else
    const long limitKb = 300000;
#endif
    RunResult r = runDral(dir, "quit\n", {}, dral_test::kHangBoundMs / 1000, limitKb);
    ::unlink(ini.c_str());
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("Loading data from dral.ini ...\nWARNING: PARSE ERROR IN LINE 2\nERROR IN dral.ini\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(countOf(r.out, "WARNING: PARSE ERROR IN LINE"), 1);
    EXPECT_NE(r.out.find("Hash.Size                  = 1048576\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("PawnHash.Size              = 1048576\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Bye."), std::string::npos);
}

// A "dral.log" that cannot be written as a file (an open of the FIFO would wait for
// a reader before the first line is printed), also behind a link: the engine runs on
// without a log. A link to a file it can write is written through.
TEST(StartupFiles, ALogThatIsNoFileLeavesTheEngineWithoutOne) {
    struct Case {
        const char* what;
        const char* target;  // what dral.log links to; nullptr: dral.log itself is made
        bool fifo;           // what is made (at the link's target or at dral.log)
        bool written;        // the log is written, through the link
    };
    const Case cases[] = {
        {"fifo", nullptr, true, false},
        {"directory", nullptr, false, false},
        {"link to a fifo", "made", true, false},
        {"link to a directory", "made", false, false},
        {"link into a missing folder", "nodir/dral.log", false, false},
        {"link loop", "dral.log", false, false},
        {"link into a folder", "logs/run.log", false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string dir = scratch("log" + std::to_string(n++));
        const std::string log = dir + "/dral.log";
        if (c.target) {
            ASSERT_EQ(::symlink(c.target, log.c_str()), 0) << c.what;
            if (std::string(c.target) == "made") {
                const std::string made = dir + "/made";
                ASSERT_EQ(c.fifo ? ::mkfifo(made.c_str(), 0644) : ::mkdir(made.c_str(), 0755), 0) << c.what;
            }
            if (c.written) {
                ASSERT_EQ(::mkdir((dir + "/logs").c_str(), 0755), 0);
            }
        } else {
            ASSERT_EQ(c.fifo ? ::mkfifo(log.c_str(), 0644) : ::mkdir(log.c_str(), 0755), 0) << c.what;
        }
        RunResult r = runDral(dir, "d\nquit\n");
        ASSERT_FALSE(r.timedOut) << c.what;
        EXPECT_EQ(r.exitCode, 0) << c.what;
        EXPECT_NE(r.out.find("DRAL> "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("WHITE TO MOVE"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Bye."), std::string::npos) << r.out;
        struct stat st;
        ASSERT_EQ(::lstat(log.c_str(), &st), 0) << c.what;
        if (c.target) {
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.what;
        } else {
            EXPECT_TRUE(c.fifo ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode)) << c.what;
        }
        if (c.written) {
            EXPECT_NE(readFile(dir + "/logs/run.log").find("Bye."), std::string::npos) << c.what;
        }
        EXPECT_FALSE(dral_test::fileExists(dir + "/nodir")) << c.what;
    }
}

// The EPD suite runner "runepd" through the real binary with the small suites of
// tests/data/epd (the line parser and the argument checks: shell/epd_parse_test.cpp).
#include <gtest/gtest.h>

#include <dirent.h>
#include <ctime>
#include <functional>
#include <map>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

#include "support/dral_names.h"

namespace {

const std::string EPD_DATA = std::string(DRAL_TEST_DATA) + "/epd/";
const std::string MATE1 = "6k1/5ppp/8/8/8/8/8/R5K1 w - -";

// A scratch directory holding the named fixtures.
std::string suiteDir(const std::string& name, const std::vector<std::string>& fixtures) {
    const std::string dir = dral_test::makeScratchDir("epd-" + name);
    for (const std::string& f : fixtures) writeFile(dir + "/" + f, readFile(EPD_DATA + f));
    return dir;
}

RunResult run(const std::string& dir, const std::string& script) {
    RunResult r = dral_test::runDral(dir, script + "quit\n");
    EXPECT_FALSE(r.timedOut);
    return r;
}

// The names of the per-run solve-time files of a suite in dir: base name and 14 digits.
std::vector<std::string> runFiles(const std::string& dir, const std::string& base) {
    std::vector<std::string> found;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return found;
    while (const dirent* e = ::readdir(d)) {
        const std::string f = e->d_name;
        if (f.size() == base.size() + 14 && f.compare(0, base.size(), base) == 0 &&
            f.find_first_not_of("0123456789", base.size()) == std::string::npos)
            found.push_back(f);
    }
    ::closedir(d);
    return found;
}

}  // namespace

TEST(EpdRunner, MateInOneWithResultFiles) {
    const std::string dir = suiteDir("m1", {"m1.epd"});
    RunResult r = run(dir, "runepd + m1.epd 1\n");
    EXPECT_NE(r.out.find("\n    ***** POSITION: \"m1\" *****\n\nEPD: " + MATE1 + " bm Ra8#; id \"m1\";\n\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nTEST SUITE NO.1   ID = \"m1\"\n\nTYPE        = best move\n"
                         "MOVELIST    = a1a8 \nENGINE MOVE = a1a8\nSTATUS      = SUCCESS :)\n" +
                         std::string(69, '-') + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n\nSTATISTIC FOR m1.epd\n\nSCORE                        = 1/1\n"
                         "AVER. DEPTH IN UNSOLVED POS. = -\nTIME                         = 0."),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nLoser-positions written to 'loser.epd'.\nResult appended to 'results.unl'.\n"),
              std::string::npos);
    EXPECT_EQ(readFile(dir + "/loser.epd"), "");

    const std::vector<std::string> files = runFiles(dir, "m1.epd");
    ASSERT_EQ(files.size(), 1u);
    const std::string times = readFile(dir + "/" + files[0]);
    EXPECT_TRUE(std::regex_match(times, std::regex("[0-9]+\n"))) << times;

    const std::string results = readFile(dir + "/results.unl");
    EXPECT_EQ(results.rfind("m1.epd||dral|0.19 JA|16||", 0), 0u) << results;
    const std::regex line("m1\\.epd\\|\\|dral\\|0\\.19 JA\\|16\\|\\|[0-3][0-9]/[01][0-9]/20[0-9]{2}\\|1\\|1\\|1\\|\\|"
                          "[0-9]+\\.[0-9]{2}\\|[0-9]+\\.[0-9]{2}\\|1\\|[0-9]+\\.[0-9]{2}\\|" +
                          files[0] + "\n");
    EXPECT_TRUE(std::regex_match(results, line)) << results;

    // A second run appends; without "+" nothing of the two is touched.
    r = run(dir, "runepd + m1.epd 1\nrunepd m1.epd 1\n");
    EXPECT_EQ(countOf(readFile(dir + "/results.unl"), "\n"), 2);
    EXPECT_EQ(countOf(r.out, "Result appended to 'results.unl'."), 1);
    EXPECT_LE(runFiles(dir, "m1.epd").size(), 2u);
}

TEST(EpdRunner, WithoutPlusNoResultFiles) {
    const std::string dir = suiteDir("noplus", {"m1.epd"});
    writeFile(dir + "/results.unl", "kept\n");
    const RunResult r = run(dir, "runepd m1.epd 1\n");
    EXPECT_NE(r.out.find("STATUS      = SUCCESS :)"), std::string::npos);
    EXPECT_EQ(countOf(r.out, "Result appended"), 0);
    EXPECT_EQ(readFile(dir + "/results.unl"), "kept\n");
    EXPECT_TRUE(runFiles(dir, "m1.epd").empty());
}

// A result file that is a FIFO or a directory: the run is refused at once (an open
// for writing would wait for a reader), before any result file is emptied or made.
TEST(EpdRunner, AResultFileThatIsNoFileRefusesTheRunAndChangesNothing) {
    struct Case {
        const char* name;
        bool fifo;
        const char* args;
    };
    const Case cases[] = {
        {"loser.epd", true, "m1.epd 1"},
        {"loser.epd", false, "+ m1.epd 1"},
        {"results.unl", true, "+ m1.epd 1"},
        {"results.unl", false, "+ m1.epd 1"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string dir = suiteDir("nofile" + std::to_string(n++), {"m1.epd"});
        const std::string bad = dir + "/" + c.name;
        ASSERT_EQ(c.fifo ? ::mkfifo(bad.c_str(), 0644) : ::mkdir(bad.c_str(), 0755), 0);
        const bool loserBad = std::string(c.name) == "loser.epd";
        if (!loserBad) writeFile(dir + "/loser.epd", "from an earlier run\n");
        const std::string what = std::string(c.name) + (c.fifo ? " fifo, " : " directory, ") + c.args;

        const RunResult r = dral_test::runDral(dir, std::string("runepd ") + c.args + "\nquit\n");
        ASSERT_FALSE(r.timedOut) << what;
        EXPECT_EQ(dral_test::answer(r, 0), std::string("Error - Couldn't write file '") + c.name + "'.\n") << what;
        struct stat st;
        ASSERT_EQ(::stat(bad.c_str(), &st), 0) << what;
        EXPECT_TRUE(c.fifo ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode)) << what;
        if (loserBad) {
            EXPECT_FALSE(fileExists(dir + "/results.unl")) << what;
        } else {
            EXPECT_EQ(readFile(dir + "/loser.epd"), "from an earlier run\n") << what;
        }
        EXPECT_TRUE(runFiles(dir, "m1.epd").empty()) << what;
    }
}

namespace {

// What a directory holds, links shown as links: name -> kind and content (a file's
// bytes, a link's target). The log of the run itself is left out.
std::map<std::string, std::string> listing(const std::string& dir) {
    std::map<std::string, std::string> seen;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return seen;
    while (const dirent* e = ::readdir(d)) {
        const std::string f = e->d_name;
        if (f == "." || f == ".." || f == "dral.log") continue;
        const std::string path = dir + "/" + f;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            char to[4096];
            const ssize_t n = ::readlink(path.c_str(), to, sizeof to);
            seen[f] = "link " + std::string(to, n > 0 ? static_cast<std::size_t>(n) : 0);
        } else if (S_ISREG(st.st_mode)) {
            seen[f] = "file " + readFile(path);
        } else {
            seen[f] = S_ISDIR(st.st_mode) ? "directory" : "other";
        }
    }
    ::closedir(d);
    return seen;
}

// The names a run of base started within the next `seconds` may give its per-run file.
std::vector<std::string> comingRunNames(const std::string& base, int seconds) {
    std::vector<std::string> names;
    const time_t now = ::time(nullptr);
    for (time_t t = now - 1; t <= now + seconds; ++t) {
        struct tm u;
        ::gmtime_r(&t, &u);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%02i%02i%02i%02i%02i%04i", u.tm_hour, u.tm_min, u.tm_sec, u.tm_mday,
                      u.tm_mon + 1, u.tm_year + 1900);
        names.push_back(base + stamp);
    }
    return names;
}

void link(const std::string& dir, const std::string& target, const std::string& name) {
    ASSERT_EQ(::symlink(target.c_str(), (dir + "/" + name).c_str()), 0) << name;
}

// A run refused before anything changes: how its folder is made, and the name the
// refusal gives (a pattern).
struct RefusedRun {
    const char* what;
    const char* args;
    const char* file;
    std::function<void(const std::string&)> make;
};

// Long enough for any run; the per-run file names are made for this span.
constexpr int kRefusalTimeout = dral_test::kHangBoundMs / 1000;
const char* const RUN_FILE_PATTERN = "m1\\.epd[0-9]{14}";

// Runs each case in a folder of its own holding the fixtures, after `prepare`: the
// answer is `head`, the case's file name and `tail`; no position is searched and
// the folder is as it was.
void expectRefusals(const std::string& tag, const std::vector<std::string>& fixtures,
                    const std::vector<RefusedRun>& cases, const std::string& head, const std::string& tail,
                    const std::function<void(const RefusedRun&, const std::string&)>& prepare) {
    int n = 0;
    for (const RefusedRun& c : cases) {
        const std::string dir = suiteDir(tag + std::to_string(n++), fixtures);
        prepare(c, dir);
        c.make(dir);
        const std::map<std::string, std::string> before = listing(dir);

        const RunResult r =
            dral_test::runDral(dir, std::string("runepd ") + c.args + "\nquit\n", {}, kRefusalTimeout);
        ASSERT_FALSE(r.timedOut) << c.what;
        const std::string refusal = dral_test::answer(r, 0);
        EXPECT_TRUE(std::regex_match(refusal, std::regex(head + c.file + tail))) << c.what << ": " << refusal;
        EXPECT_EQ(listing(dir), before) << c.what;
        EXPECT_EQ(countOf(r.out, "POSITION:"), 0) << c.what;
        EXPECT_FALSE(fileExists(dir + "/nodir")) << c.what;
    }
}

void hardLink(const std::string& dir, const std::string& target, const std::string& name) {
    ASSERT_EQ(::link((dir + "/" + target).c_str(), (dir + "/" + name).c_str()), 0) << name;
}

}  // namespace

// A result file that is a link the open could not write through (into a missing
// folder, round a loop, onto a directory or FIFO): the run is refused before any of
// the three files is emptied or made, and the directory is as it was. The refusal
// is not in the words of a missing suite: it says which file.
TEST(EpdRunner, AResultFileBehindALinkThatCannotBeWrittenChangesNothing) {
    const std::vector<RefusedRun> cases = {
        {"results.unl into a missing folder", "+ m1.epd 1", "results\\.unl",
         [](const std::string& d) { link(d, "nodir/x", "results.unl"); }},
        {"loser.epd into a missing folder", "+ m1.epd 1", "loser\\.epd",
         [](const std::string& d) { link(d, "nodir/x", "loser.epd"); }},
        {"loser.epd into a missing folder, no +", "m1.epd 1", "loser\\.epd",
         [](const std::string& d) { link(d, "nodir/x", "loser.epd"); }},
        {"the per-run file into a missing folder", "+ m1.epd 1", RUN_FILE_PATTERN,
         [](const std::string& d) {
             for (const std::string& n : comingRunNames("m1.epd", kRefusalTimeout)) link(d, "nodir/" + n, n);
         }},
        {"results.unl through two links into a missing folder", "+ m1.epd 1", "results\\.unl",
         [](const std::string& d) {
             link(d, "hop", "results.unl");
             link(d, "nodir/x", "hop");
         }},
        {"results.unl in a loop", "+ m1.epd 1", "results\\.unl",
         [](const std::string& d) {
             link(d, "other", "results.unl");
             link(d, "results.unl", "other");
         }},
        {"loser.epd onto itself", "m1.epd 1", "loser\\.epd", [](const std::string& d) { link(d, "loser.epd", "loser.epd"); }},
        {"results.unl onto a directory", "+ m1.epd 1", "results\\.unl",
         [](const std::string& d) {
             ASSERT_EQ(::mkdir((d + "/adir").c_str(), 0755), 0);
             link(d, "adir", "results.unl");
         }},
        {"loser.epd onto a FIFO", "m1.epd 1", "loser\\.epd",
         [](const std::string& d) {
             ASSERT_EQ(::mkfifo((d + "/fifo").c_str(), 0644), 0);
             link(d, "fifo", "loser.epd");
         }},
    };
    // The losers of an earlier run, unless loser.epd is the link.
    expectRefusals("badlink", {"m1.epd"}, cases, "Error - Couldn't write file '", "'\\.\n",
                   [](const RefusedRun& c, const std::string& dir) {
                       if (std::string(c.what).rfind("loser.epd", 0) != 0)
                           writeFile(dir + "/loser.epd", "from an earlier run\n");
                   });
}

// A suite that is one of the files the run writes would be emptied or written
// before it is read: by its own name, through a symbolic or hard link either way,
// as results.unl or the per-run file with "+". The run is refused, naming that
// file, and nothing changes; a copy runs as any suite.
TEST(EpdRunner, ASuiteThatTheRunWouldWriteIsRefused) {
    const std::string suite = readFile(EPD_DATA + "m1.epd");
    const std::vector<RefusedRun> cases = {
        {"loser.epd itself", "loser.epd 1", "loser\\.epd",
         [&](const std::string& d) { writeFile(d + "/loser.epd", suite); }},
        {"loser.epd itself, with +", "+ loser.epd 1", "loser\\.epd",
         [&](const std::string& d) { writeFile(d + "/loser.epd", suite); }},
        {"a symbolic link to loser.epd", "s.epd 1", "loser\\.epd",
         [&](const std::string& d) {
             writeFile(d + "/loser.epd", suite);
             link(d, "loser.epd", "s.epd");
         }},
        {"loser.epd a symbolic link to the suite", "m1.epd 1", "loser\\.epd",
         [&](const std::string& d) {
             writeFile(d + "/m1.epd", suite);
             link(d, "m1.epd", "loser.epd");
         }},
        {"loser.epd a link to a link to the suite", "m1.epd 1", "loser\\.epd",
         [&](const std::string& d) {
             writeFile(d + "/m1.epd", suite);
             link(d, "m1.epd", "hop");
             link(d, "hop", "loser.epd");
         }},
        {"a hard link of loser.epd", "h.epd 1", "loser\\.epd",
         [&](const std::string& d) {
             writeFile(d + "/loser.epd", suite);
             hardLink(d, "loser.epd", "h.epd");
         }},
        {"results.unl, with +", "+ results.unl 1", "results\\.unl",
         [&](const std::string& d) { writeFile(d + "/results.unl", suite); }},
        {"results.unl a symbolic link to the suite, with +", "+ m1.epd 1", "results\\.unl",
         [&](const std::string& d) {
             writeFile(d + "/m1.epd", suite);
             link(d, "m1.epd", "results.unl");
         }},
        {"the per-run file a hard link of the suite", "+ m1.epd 1", RUN_FILE_PATTERN,
         [&](const std::string& d) {
             writeFile(d + "/m1.epd", suite);
             for (const std::string& n : comingRunNames("m1.epd", kRefusalTimeout)) hardLink(d, "m1.epd", n);
         }},
        {"the per-run file a symbolic link to the suite", "+ m1.epd 1", RUN_FILE_PATTERN,
         [&](const std::string& d) {
             writeFile(d + "/m1.epd", suite);
             for (const std::string& n : comingRunNames("m1.epd", kRefusalTimeout)) link(d, "m1.epd", n);
         }},
        {"loser.epd a link into the EPD folder", "m1.epd 1", "loser\\.epd",
         [&](const std::string& d) {
             writeFile(d + "/dral.ini", "[Directories]\nEpd_Directory=suites/\n");
             ASSERT_EQ(::mkdir((d + "/suites").c_str(), 0755), 0);
             writeFile(d + "/suites/m1.epd", suite);
             link(d, "suites/m1.epd", "loser.epd");
         }},
    };
    expectRefusals("ownsuite", {}, cases, "Error - The suite is the same file as '", "', which the run writes\\.\n",
                   [](const RefusedRun&, const std::string&) {});

    // The losers of a run as the suite of the next: a copy of them runs, and
    // without "+" results.unl is a suite like any other.
    const std::string dir = suiteDir("ownsuite-copy", {});
    writeFile(dir + "/loser.epd", suite);
    writeFile(dir + "/losers.epd", suite);
    writeFile(dir + "/results.unl", suite);
    const RunResult r = run(dir, "runepd losers.epd 1\nrunepd results.unl 1\n");
    EXPECT_EQ(countOf(r.out, "STATUS      = SUCCESS :)"), 2) << r.out;
    EXPECT_EQ(countOf(r.out, "Error"), 0) << r.out;
    EXPECT_EQ(readFile(dir + "/loser.epd"), "");
    EXPECT_EQ(readFile(dir + "/losers.epd"), suite);
    EXPECT_EQ(readFile(dir + "/results.unl"), suite);
}

// Links that can be written are written through, and stay links.
TEST(EpdRunner, ResultFilesAreWrittenThroughLinks) {
    const std::string dir = suiteDir("goodlink", {"m1.epd"});
    ASSERT_EQ(::mkdir((dir + "/out").c_str(), 0755), 0);
    writeFile(dir + "/out/table.txt", "an earlier line\n");
    link(dir, "out/table.txt", "results.unl");
    link(dir, "out/losers.txt", "loser.epd");
    const RunResult r = run(dir, "runepd + m1.epd 1\n");
    EXPECT_NE(r.out.find("Result appended to 'results.unl'."), std::string::npos) << r.out;
    const std::string table = readFile(dir + "/out/table.txt");
    EXPECT_EQ(table.rfind("an earlier line\nm1.epd||dral|", 0), 0u) << table;
    EXPECT_EQ(countOf(table, "\n"), 2);
    EXPECT_TRUE(fileExists(dir + "/out/losers.txt"));
    EXPECT_EQ(readFile(dir + "/out/losers.txt"), "");
    const std::map<std::string, std::string> after = listing(dir);
    EXPECT_EQ(after.at("results.unl"), "link out/table.txt");
    EXPECT_EQ(after.at("loser.epd"), "link out/losers.txt");
}

TEST(EpdRunner, AvoidMovePlayedIsALoser) {
    const std::string dir = suiteDir("am", {"am.epd"});
    writeFile(dir + "/loser.epd", "from an earlier run\n");
    const RunResult r = run(dir, "runepd am.epd 1\n");
    EXPECT_NE(r.out.find("TYPE        = avoid move\nMOVELIST    = a1a8 \nENGINE MOVE = a1a8\n"
                         "STATUS      = NO SUCCESS :(\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("SCORE                        = 0/1\nAVER. DEPTH IN UNSOLVED POS. = "), std::string::npos);
    EXPECT_EQ(readFile(dir + "/loser.epd"), MATE1 + " am Ra8#; id \"m1\";\n");
}

TEST(EpdRunner, EveryKindOfLineInOneSuite) {
    const std::string dir = suiteDir("cases", {"cases.epd"});
    const RunResult r = run(dir, "runepd + cases.epd 1\n");
    const std::string errorBlock = "ERROR IN cases.epd\nCOULDN'T PARSE LINE ";
    const std::string dashes = "\n" + std::string(69, '-') + "\n";
    for (const char* n : {"1", "2", "3", "10"}) EXPECT_NE(r.out.find(errorBlock + n + dashes), std::string::npos) << n;
    EXPECT_EQ(countOf(r.out, "COULDN'T PARSE LINE "), 4);
    EXPECT_NE(r.out.find("WARNING\nDID NOT FIND AM OR BM IN LINE 5   SKIPPING\n"), std::string::npos);
    EXPECT_NE(r.out.find("WARNING\nNO MOVES IN LINE 6   SKIPPING\n"), std::string::npos);

    // Searched in order: the second of two best moves, an avoided move, a played
    // avoid move, and a CRLF line shown without its CR.
    const std::string second = after(r.out, "TEST SUITE NO.1   ID = \"second\"\n");
    EXPECT_EQ(second.rfind("\nTYPE        = best move\nMOVELIST    = a1b1 a1a8 \nENGINE MOVE = a1a8\n"
                           "STATUS      = SUCCESS :)\n", 0),
              0u);
    EXPECT_EQ(after(r.out, "TEST SUITE NO.2   ID = \"avoid\"\n").rfind(
                  "\nTYPE        = avoid move\nMOVELIST    = a1b1 \nENGINE MOVE = a1a8\nSTATUS      = SUCCESS :)\n", 0),
              0u);
    EXPECT_NE(after(r.out, "TEST SUITE NO.3   ID = \"trap\"\n").find("STATUS      = NO SUCCESS :("), std::string::npos);
    EXPECT_NE(r.out.find("EPD: " + MATE1 + " bm Ra8#; id \"crlf\";\n"), std::string::npos);
    EXPECT_NE(after(r.out, "TEST SUITE NO.4   ID = \"crlf\"\n").find("STATUS      = SUCCESS :)"), std::string::npos);
    EXPECT_EQ(countOf(r.out, "TEST SUITE NO."), 4);
    EXPECT_NE(r.out.find("SCORE                        = 3/4\n"), std::string::npos);
    EXPECT_EQ(readFile(dir + "/loser.epd"), MATE1 + " am Ra8#; id \"trap\";\n");

    const std::vector<std::string> files = runFiles(dir, "cases.epd");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(readFile(dir + "/" + files[0]), std::regex("[0-9]+\n[0-9]+\n-1\n[0-9]+\n")));
    // The unsolved position's depth is averaged; the mate ends its search early.
    EXPECT_TRUE(std::regex_search(readFile(dir + "/results.unl"), std::regex("\\|4\\|3\\|1\\|[0-9]+\\.[0-9]{2}\\|")));
}

TEST(EpdRunner, IdFilter) {
    const std::string dir = suiteDir("filter", {"filter.epd"});
    const RunResult r = run(dir, "runepd filter.epd 1 071\n");
    EXPECT_NE(r.out.find("TEST SUITE NO.1   ID = \"WAC.071\""), std::string::npos);
    // A line without an id is never filtered out.
    EXPECT_NE(r.out.find("TEST SUITE NO.2   ID = \n"), std::string::npos);
    EXPECT_NE(r.out.find("    ***** POSITION:  *****"), std::string::npos);
    EXPECT_NE(r.out.find("TEST SUITE NO.3   ID = \"X071\""), std::string::npos);
    EXPECT_EQ(r.out.find("WAC.072"), std::string::npos);
    EXPECT_NE(r.out.find("SCORE                        = 3/3"), std::string::npos);
}

TEST(EpdRunner, NothingSearchedNoDivisionByZero) {
    const std::string dir = suiteDir("empty", {});
    writeFile(dir + "/none.epd", "not an epd line at all here\n\n");
    const RunResult r = run(dir, "runepd + none.epd 1\n");
    EXPECT_NE(r.out.find("SCORE                        = 0/0\nAVER. DEPTH IN UNSOLVED POS. = -\n"
                         "TIME                         = 0"),
              std::string::npos)
        << r.out;
    const std::string results = readFile(dir + "/results.unl");
    EXPECT_TRUE(std::regex_match(results, std::regex("none\\.epd\\|\\|dral\\|0\\.19 JA\\|16\\|\\|[0-9/]{10}"
                                                     "\\|0\\|0\\|1\\|\\|0\\.00\\|0\\.00\\|0\\|0\\.00\\|none\\.epd[0-9]{14}\n")))
        << results;
}

TEST(EpdRunner, LongLinesAndBinaryFiles) {
    const std::string dir = suiteDir("bad-input", {});
    std::string longLine(200000, 'a');
    longLine += " " + MATE1 + " bm Ra8#;";
    writeFile(dir + "/long.epd", longLine + "\n" + MATE1 + " bm Ra8#; id \"after\";\n");
    std::string binary;
    for (int i = 0; i < 3000; ++i) binary += static_cast<char>((i * 37) & 0xff);
    writeFile(dir + "/binary.epd", binary);
    const RunResult r = run(dir, "runepd long.epd 1\nrunepd binary.epd 1\n");
    EXPECT_NE(r.out.find("ERROR IN long.epd\nCOULDN'T PARSE LINE 1\n"), std::string::npos);
    EXPECT_NE(r.out.find("TEST SUITE NO.1   ID = \"after\""), std::string::npos);
    EXPECT_NE(r.out.find("ERROR IN binary.epd\nCOULDN'T PARSE LINE "), std::string::npos);
    EXPECT_NE(r.out.find("STATISTIC FOR binary.epd\n\nSCORE                        = 0/0"), std::string::npos);
    EXPECT_EQ(r.exitCode, 0);
}

TEST(EpdRunner, AHandfulOfTheMateSuite) {
    // Two lines of each mate length: every line of the real suite parses, and the
    // mates in two are found at a second a position.
    const std::string all = readFile(std::string(DRAL_TEST_DATA) + "/mates.epd");
    std::string pick;
    for (const char* id : {"mate2.001", "mate2.002", "mate3.001", "mate3.002", "mate4.001", "mate4.002"}) {
        const std::size_t p = all.find(std::string("id \"") + id + "\"");
        ASSERT_NE(p, std::string::npos) << id;
        const std::size_t s = all.rfind('\n', p) + 1;
        pick += all.substr(s, all.find('\n', p) + 1 - s);
    }
    const std::string dir = suiteDir("mates", {});
    writeFile(dir + "/mates6.epd", pick);
    const RunResult r = run(dir, "runepd mates6.epd 1\n");
    EXPECT_EQ(countOf(r.out, "TEST SUITE NO."), 6);
    EXPECT_EQ(countOf(r.out, "COULDN'T PARSE"), 0);
    EXPECT_EQ(countOf(r.out, "DID NOT FIND"), 0);
    for (const char* id : {"mate2.001", "mate2.002"})
        EXPECT_NE(after(r.out, std::string("ID = \"") + id + "\"").find("STATUS      = SUCCESS :)"), std::string::npos)
            << id;
}

TEST(EpdRunner, DirectoryPrefixAndBaseName) {
    const std::string dir = suiteDir("prefix", {});
    ::mkdir((dir + "/suites").c_str(), 0755);
    ::mkdir((dir + "/suites/sub").c_str(), 0755);
    writeFile(dir + "/suites/sub/m1.epd", readFile(EPD_DATA + "m1.epd"));
    writeFile(dir + "/dral.ini", "[Directories]\nEpd_Directory=suites/\n");
    const RunResult r = run(dir, "runepd + sub/m1.epd 1\n");
    EXPECT_NE(r.out.find("STATISTIC FOR suites/sub/m1.epd\n"), std::string::npos);
    // Result files stay in the current directory, named from the base name.
    EXPECT_EQ(readFile(dir + "/results.unl").rfind("m1.epd||dral|", 0), 0u);
    EXPECT_EQ(runFiles(dir, "m1.epd").size(), 1u);
    EXPECT_TRUE(fileExists(dir + "/loser.epd"));
}

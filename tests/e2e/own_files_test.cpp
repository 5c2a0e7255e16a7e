// No command reads a file that it writes in the same run, or that the engine keeps
// open for writing (dral.log, error.log, standard output and error where they are
// files), and none writes over one of these, over the file it reads, or over a file
// the engine keeps open for reading (the PGN file being read, the book in use): by
// its own name or through any link, the command is refused, naming the files, and
// every file is left as it was.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "support/dral_names.h"

namespace {

const std::string GAME = "[Event \"x\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n\n";
const std::string MATE1 = "6k1/5ppp/8/8/8/8/8/R5K1 w - - bm Ra8#; id \"m1\";\n";

void symlinkIn(const std::string& dir, const std::string& target, const std::string& name) {
    ASSERT_EQ(::symlink(target.c_str(), (dir + "/" + name).c_str()), 0) << name;
}

void hardLinkIn(const std::string& dir, const std::string& target, const std::string& name) {
    ASSERT_EQ(::link((dir + "/" + target).c_str(), (dir + "/" + name).c_str()), 0) << name;
}

// The engine started as a shell would start it with the redirections given (such
// as "> o.txt" or "2> e.txt"); a standard output sent to o.txt is read from there.
// An engine that reads what it writes would fill the disk: its files stop at 8 MB.
RunResult runRedirected(const std::string& dir, const std::string& input, const std::string& redirect) {
    if (redirect.empty()) return dral_test::runDral(dir, input);
    RunResult r{"", "", -1, false};
    dral_test::ChildProcess child;
    if (!child.start("/bin/sh", {"-c", "ulimit -f 16384 && exec \"$0\" " + redirect, DRAL_BINARY}, dir,
                     dral_test::ChildProcess::Streams::Pipes))
        return r;
    child.write(input);
    child.closeInput();
    const int status = child.waitExit(dral_test::kHangBoundMs);
    r.timedOut = status == -1;
    if (!r.timedOut && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    r.out = child.out().empty() ? readFile(dir + "/o.txt") : child.out();
    r.err = child.err();
    return r;
}

struct Case {
    const char* what;
    void (*make)(const std::string& dir);
    const char* before;    // lines run first (to open error.log, say); their answers are not judged
    const char* command;   // the command refused
    const char* answer;    // its whole answer
    std::vector<std::string> kept;  // files whose text must not change
    const char* redirect = "";      // of the engine's standard streams, as in a shell
};

// The files the engine writes all along hold text only: a book or a result
// written over one, or one emptied under the engine, leaves bytes 0 in it.
const char* const WRITTEN_ALONG[] = {"dral.log", "error.log", "o.txt", "e.txt"};

void expectRefused(const std::vector<Case>& cases, const std::string& area) {
    int n = 0;
    for (const Case& c : cases) {
        const std::string dir = dral_test::makeScratchDir(area + "-" + std::to_string(n++));
        if (c.make) c.make(dir);
        std::vector<std::string> texts;
        for (const std::string& f : c.kept) texts.push_back(readFile(dir + "/" + f));
        const std::string before = c.before;
        const RunResult r = runRedirected(dir, before + c.command + "\nd\nquit\n", c.redirect);
        ASSERT_FALSE(r.timedOut) << c.what;
        EXPECT_EQ(r.exitCode, 0) << c.what;
        const int at = countOf(before, "\n");
        EXPECT_EQ(answer(r, at), c.answer) << c.what;
        // The engine goes on: the next command answers.
        EXPECT_NE(answer(r, at + 1).find("A B C D E F G H"), std::string::npos) << c.what << "\n" << answer(r, at + 1);
        for (std::size_t i = 0; i < c.kept.size(); ++i)
            EXPECT_EQ(readFile(dir + "/" + c.kept[i]), texts[i]) << c.what << ": " << c.kept[i];
        for (const char* f : WRITTEN_ALONG)
            EXPECT_EQ(readFile(dir + "/" + f).find('\0'), std::string::npos) << c.what << ": " << f;
        EXPECT_FALSE(fileExists(dir + "/b.bin")) << c.what;
        EXPECT_EQ(countOf(r.out, "POSITION:"), 0) << c.what;
    }
}

TEST(OwnFiles, ACommandThatWouldReadWhatItWritesIsRefused) {
    const std::vector<Case> cases = {
        {"runepd on the log", nullptr, "", "runepd dral.log 1",
         "Error - The suite is the same file as 'dral.log', which the engine writes.\n", {}},
        {"runepd on a link to the log", [](const std::string& d) { symlinkIn(d, "dral.log", "s.epd"); }, "",
         "runepd + s.epd 1", "Error - The suite is the same file as 'dral.log', which the engine writes.\n", {}},
        {"runepd on the open error.log", [](const std::string& d) { writeFile(d + "/g.pgn", GAME); },
         "PGN g.pgn\n", "runepd error.log 1",
         "Error - The suite is the same file as 'error.log', which the engine writes.\n", {}},
        {"runepd on its own loser.epd", [](const std::string& d) { writeFile(d + "/loser.epd", MATE1); }, "",
         "runepd loser.epd 1", "Error - The suite is the same file as 'loser.epd', which the run writes.\n",
         {"loser.epd"}},
        {"createbook onto its games", [](const std::string& d) { writeFile(d + "/g.pgn", GAME); }, "",
         "createbook g.pgn g.pgn 4",
         "Error - The PGN file is the same file as 'g.pgn', which createbook writes.\n", {"g.pgn"}},
        {"createbook onto a hard link of its games",
         [](const std::string& d) {
             writeFile(d + "/g.pgn", GAME);
             hardLinkIn(d, "g.pgn", "h.pgn");
         },
         "", "createbook g.pgn h.pgn 4",
         "Error - The PGN file is the same file as 'h.pgn', which createbook writes.\n", {"g.pgn"}},
        {"createbook onto a link to its games",
         [](const std::string& d) {
             writeFile(d + "/g.pgn", GAME);
             symlinkIn(d, "g.pgn", "book.bin");
         },
         "", "createbook g.pgn book.bin 4",
         "Error - The PGN file is the same file as 'book.bin', which createbook writes.\n", {"g.pgn"}},
        {"createbook from the log", nullptr, "", "createbook dral.log b.bin 4",
         "Error - The PGN file is the same file as 'dral.log', which the engine writes.\n", {}},
        {"createbook from the open error.log", [](const std::string& d) { writeFile(d + "/g.pgn", GAME); },
         "PGN g.pgn\n", "createbook error.log b.bin 4",
         "Error - The PGN file is the same file as 'error.log', which the engine writes.\n", {}},
        {"PGN on the error log it empties", [](const std::string& d) { writeFile(d + "/error.log", GAME); }, "",
         "PGN error.log", "Error - The PGN file is the same file as 'error.log', which PGN writes.\n",
         {"error.log"}},
        {"PGNscan on a hard link of the error log",
         [](const std::string& d) {
             writeFile(d + "/error.log", GAME);
             hardLinkIn(d, "error.log", "e.pgn");
         },
         "", "PGNscan e.pgn", "Error - The PGN file is the same file as 'error.log', which PGNscan writes.\n",
         {"error.log"}},
        {"PGNscan on the log", nullptr, "", "PGNscan dral.log",
         "Error - The PGN file is the same file as 'dral.log', which the engine writes.\n", {}},
        {"testmo on the log", nullptr, "", "testmo dral.log 1",
         "Error - The FEN file is the same file as 'dral.log', which the engine writes.\n", {}},
        {"sb on the log", nullptr, "", "sb \"dral.log\"",
         "Error - The FEN file is the same file as 'dral.log', which the engine writes.\n", {}},
        {"loadbook on the log", nullptr, "", "loadbook dral.log",
         "Error - The book is the same file as 'dral.log', which the engine writes.\n", {}},
        {"loadbook on the open error.log", [](const std::string& d) { writeFile(d + "/g.pgn", GAME); },
         "PGN g.pgn\n", "loadbook error.log",
         "Error - The book is the same file as 'error.log', which the engine writes.\n", {}},
    };
    expectRefused(cases, "ownfiles");
}

// Standard output and error are files the engine writes, where they are files: a
// suite read from one would grow as fast as it is read and never end.
TEST(OwnFiles, ACommandThatWouldReadTheEnginesOutputIsRefused) {
    const auto outLink = [](const std::string& d) { symlinkIn(d, "o.txt", "s.epd"); };
    const auto appendedTo = [](const std::string& d) { writeFile(d + "/o.txt", MATE1); };
    const auto withGames = [](const std::string& d) {
        writeFile(d + "/g.pgn", GAME);
        writeFile(d + "/o.txt", "");
        hardLinkIn(d, "o.txt", "h.txt");
    };
    const char* const suiteIsOut = "Error - The suite is the same file as the standard output, which the engine writes.\n";
    const std::vector<Case> cases = {
        {"runepd on standard output", nullptr, "", "runepd o.txt 1", suiteIsOut, {}, "> o.txt"},
        {"runepd on standard output appended to", appendedTo, "", "runepd o.txt 1", suiteIsOut, {}, ">> o.txt"},
        {"runepd on a link to standard output", outLink, "", "runepd + s.epd 1", suiteIsOut, {}, "> o.txt"},
        {"runepd on /proc/self/fd/1", nullptr, "", "runepd /proc/self/fd/1 1", suiteIsOut, {}, "> o.txt"},
        {"runepd on standard error", nullptr, "", "runepd e.txt 1",
         "Error - The suite is the same file as the standard error, which the engine writes.\n", {}, "2> e.txt"},
        {"createbook from a hard link of standard output", withGames, "", "createbook h.txt b.bin 4",
         "Error - The PGN file is the same file as the standard output, which the engine writes.\n", {}, ">> o.txt"},
        {"PGN on standard output", withGames, "", "PGN o.txt",
         "Error - The PGN file is the same file as the standard output, which the engine writes.\n", {}, ">> o.txt"},
        {"PGNscan on standard error", nullptr, "", "PGNscan e.txt",
         "Error - The PGN file is the same file as the standard error, which the engine writes.\n", {}, "2> e.txt"},
        {"testmo on standard output", nullptr, "", "testmo o.txt 1",
         "Error - The FEN file is the same file as the standard output, which the engine writes.\n", {}, "> o.txt"},
        {"sb on standard output", nullptr, "", "sb \"o.txt\"",
         "Error - The FEN file is the same file as the standard output, which the engine writes.\n", {}, "> o.txt"},
        {"loadbook on standard output", nullptr, "", "loadbook o.txt",
         "Error - The book is the same file as the standard output, which the engine writes.\n", {}, "> o.txt"},
    };
    expectRefused(cases, "ownout");
}

// Nor does a command write over a file the engine writes all along, over standard
// input, or over another file of the same run: nothing is emptied or made first.
TEST(OwnFiles, ACommandThatWouldWriteOverAFileInUseIsRefused) {
    const auto games = [](const std::string& d) { writeFile(d + "/g.pgn", GAME); };
    const std::vector<Case> cases = {
        {"createbook onto the log", games, "", "createbook g.pgn dral.log 4",
         "Error - The book file is the same file as 'dral.log', which the engine writes.\n", {"g.pgn"}},
        {"createbook onto the open error.log", games, "PGN g.pgn\n", "createbook g.pgn error.log 4",
         "Error - The book file is the same file as 'error.log', which the engine writes.\n", {"g.pgn"}},
        {"createbook onto standard output", games, "", "createbook g.pgn o.txt 4",
         "Error - The book file is the same file as the standard output, which the engine writes.\n", {}, "> o.txt"},
        {"createbook onto a link to standard error",
         [](const std::string& d) {
             writeFile(d + "/g.pgn", GAME);
             symlinkIn(d, "e.txt", "book.bin");
         },
         "", "createbook g.pgn book.bin 4",
         "Error - The book file is the same file as the standard error, which the engine writes.\n", {}, "2> e.txt"},
        {"createbook onto standard input",
         [](const std::string& d) {
             writeFile(d + "/g.pgn", GAME);
             writeFile(d + "/in.txt", "createbook g.pgn in.txt 4\nd\nquit\n");
         },
         "", "createbook g.pgn in.txt 4",
         "Error - The book file is the same file as the standard input, which the engine reads.\n", {"in.txt"},
         "< in.txt"},
        {"runepd's loser.epd a link to the log",
         [](const std::string& d) {
             writeFile(d + "/s.epd", MATE1);
             symlinkIn(d, "dral.log", "loser.epd");
         },
         "", "runepd s.epd 1",
         "Error - The loser file 'loser.epd' is the same file as 'dral.log', which the engine writes.\n", {}},
        {"runepd's loser.epd a link to the open error.log",
         [](const std::string& d) {
             writeFile(d + "/s.epd", MATE1);
             writeFile(d + "/g.pgn", GAME);
             symlinkIn(d, "error.log", "loser.epd");
         },
         "PGN g.pgn\n", "runepd s.epd 1",
         "Error - The loser file 'loser.epd' is the same file as 'error.log', which the engine writes.\n", {}},
        {"runepd's loser.epd a link to standard output",
         [](const std::string& d) {
             writeFile(d + "/s.epd", MATE1);
             symlinkIn(d, "o.txt", "loser.epd");
         },
         "", "runepd s.epd 1",
         "Error - The loser file 'loser.epd' is the same file as the standard output, which the engine writes.\n",
         {}, "> o.txt"},
        {"runepd's results.unl a hard link of the log",
         [](const std::string& d) {
             writeFile(d + "/s.epd", MATE1);
             writeFile(d + "/dral.log", "");  // the engine empties it, the same file
             hardLinkIn(d, "dral.log", "results.unl");
         },
         "", "runepd + s.epd 1",
         "Error - The results file 'results.unl' is the same file as 'dral.log', which the engine writes.\n", {}},
        {"runepd's results.unl a link to its loser.epd",
         [](const std::string& d) {
             writeFile(d + "/s.epd", MATE1);
             writeFile(d + "/loser.epd", MATE1);
             symlinkIn(d, "loser.epd", "results.unl");
         },
         "", "runepd + s.epd 1",
         "Error - The results file 'results.unl' is the same file as 'loser.epd', which the run writes.\n",
         {"loser.epd"}},
        {"PGN's error.log a link to the log", [](const std::string& d) {
             writeFile(d + "/g.pgn", GAME);
             symlinkIn(d, "dral.log", "error.log");
         },
         "", "PGN g.pgn",
         "Error - The error log 'error.log' is the same file as 'dral.log', which the engine writes.\n", {"g.pgn"}},
        {"PGNscan's error.log a hard link of standard output", [](const std::string& d) {
             writeFile(d + "/g.pgn", GAME);
             writeFile(d + "/o.txt", "");
             hardLinkIn(d, "o.txt", "error.log");
         },
         "", "PGNscan g.pgn",
         "Error - The error log 'error.log' is the same file as the standard output, which the engine writes.\n",
         {"g.pgn"}, ">> o.txt"},
        {"create_kedb onto the open error.log",
         [](const std::string& d) {
             writeFile(d + "/g.pgn", GAME);
             ASSERT_EQ(::rename((d + "/kedb.kpk").c_str(), (d + "/error.log").c_str()), 0);
             symlinkIn(d, "error.log", "kedb.kpk");  // read at start, then emptied by PGN
         },
         "PGN g.pgn\n", "create_kedb",
         "Error - The endgame database 'kedb.kpk' is the same file as 'error.log', which the engine writes.\n",
         {"g.pgn"}},
    };
    expectRefused(cases, "ownwrite");
}

// Nor over the files the engine reads from one command to the next: the PGN file
// PGNnext reads on (also after its first game failed) and the book in use.
TEST(OwnFiles, AWriterIsRefusedOverAFileTheEngineReads) {
    const auto games = [](const std::string& d) {
        writeFile(d + "/g.pgn", GAME);
        writeFile(d + "/h.pgn", GAME);
    };
    const auto book = [](const std::string& d) {
        writeFile(d + "/g.pgn", GAME);
        writeFile(d + "/u.bin", std::string(24, 'x'));
    };
    const std::vector<Case> cases = {
        {"create_kedb onto the PGN file being read",
         [](const std::string& d) {
             // Read at start-up, then held as games (which fail at once: the file is open all the same).
             ASSERT_EQ(::rename((d + "/kedb.kpk").c_str(), (d + "/k.pgn").c_str()), 0);
             symlinkIn(d, "k.pgn", "kedb.kpk");
         },
         "PGN k.pgn\n", "create_kedb",
         "Error - The endgame database 'kedb.kpk' is the same file as 'k.pgn', which the engine reads.\n", {"k.pgn"}},
        {"create_kedb onto the book in use",
         [](const std::string& d) {
             ASSERT_EQ(::rename((d + "/kedb.kpk").c_str(), (d + "/u.bin").c_str()), 0);
             hardLinkIn(d, "u.bin", "kedb.kpk");
         },
         "loadbook u.bin\n", "create_kedb",
         "Error - The endgame database 'kedb.kpk' is the same file as 'u.bin', which the engine reads.\n", {"u.bin"}},
        {"createbook onto the PGN file being read", games, "PGN h.pgn\n", "createbook g.pgn h.pgn 4",
         "Error - The book file is the same file as 'h.pgn', which the engine reads.\n", {"g.pgn", "h.pgn"}},
        {"createbook onto the book in use", book, "loadbook u.bin\n", "createbook g.pgn u.bin 4",
         "Error - The book file is the same file as 'u.bin', which the engine reads.\n", {"u.bin"}},
        {"createbook onto a link to the book in use",
         [](const std::string& d) {
             writeFile(d + "/g.pgn", GAME);
             writeFile(d + "/u.bin", std::string(24, 'x'));
             symlinkIn(d, "u.bin", "v.bin");
         },
         "loadbook u.bin\n", "createbook g.pgn v.bin 4",
         "Error - The book file is the same file as 'u.bin', which the engine reads.\n", {"u.bin"}},
        {"PGN's error.log a link to the games createbook left open",
         [](const std::string& d) {
             writeFile(d + "/g.pgn", GAME);
             writeFile(d + "/h.pgn", GAME);
             symlinkIn(d, "h.pgn", "error.log");
         },
         "createbook h.pgn u.bin 4\n", "PGN g.pgn",
         "Error - The error log 'error.log' is the same file as 'h.pgn', which the engine reads.\n", {"h.pgn"}},
        {"PGNscan's error.log a hard link of the book in use",
         [](const std::string& d) {
             writeFile(d + "/g.pgn", GAME);
             writeFile(d + "/u.bin", std::string(24, 'x'));
             hardLinkIn(d, "u.bin", "error.log");
         },
         "loadbook u.bin\n", "PGNscan g.pgn",
         "Error - The error log 'error.log' is the same file as 'u.bin', which the engine reads.\n", {"u.bin"}},
        {"runepd's loser.epd a link to the PGN file being read",
         [](const std::string& d) {
             writeFile(d + "/s.epd", MATE1);
             writeFile(d + "/g.pgn", GAME);
             symlinkIn(d, "g.pgn", "loser.epd");
         },
         "PGN g.pgn\n", "runepd s.epd 1",
         "Error - The loser file 'loser.epd' is the same file as 'g.pgn', which the engine reads.\n", {"g.pgn"}},
        {"runepd's results.unl a hard link of the book in use",
         [](const std::string& d) {
             writeFile(d + "/s.epd", MATE1);
             writeFile(d + "/u.bin", std::string(24, 'x'));
             hardLinkIn(d, "u.bin", "results.unl");
         },
         "loadbook u.bin\n", "runepd + s.epd 1",
         "Error - The results file 'results.unl' is the same file as 'u.bin', which the engine reads.\n", {"u.bin"}},
    };
    expectRefused(cases, "ownread");
}

// A file the engine no longer reads is written as any: the book after "loadbook
// off", the games once the reader has moved on to another file.
TEST(OwnFiles, AFileNoLongerReadIsWritten) {
    const std::string dir = dral_test::makeScratchDir("ownfiles-unread");
    writeFile(dir + "/g.pgn", GAME);
    writeFile(dir + "/h.pgn", GAME);
    writeFile(dir + "/u.bin", std::string(24, 'x'));
    const RunResult r = dral_test::runDral(
        dir, "loadbook u.bin\nloadbook off\ncreatebook g.pgn u.bin 4\nPGN h.pgn\nPGN g.pgn\ncreatebook g.pgn h.pgn 4\nquit\n");
    ASSERT_FALSE(r.timedOut);
    EXPECT_NE(answer(r, 2).find("Creating opening book u.bin succesful.\n"), std::string::npos) << answer(r, 2);
    EXPECT_NE(answer(r, 5).find("Creating opening book h.pgn succesful.\n"), std::string::npos) << answer(r, 5);
    EXPECT_EQ(readFile(dir + "/u.bin").size(), 24u);
    EXPECT_EQ(readFile(dir + "/h.pgn").size(), 24u);
}

std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') names.insert(e->d_name);
        ::closedir(d);
    }
    return names;
}

// A name may lead to one of these files only once the command has opened or made
// its files: a link to /proc/self/fd/N, a link to a file the run makes, two links to
// one new file. The refusal is judged on the files opened, with the message a name
// gets, before a byte is written: nothing is emptied, and nothing is left of a file
// the command made.
TEST(OwnFiles, ARefusalIsJudgedOnTheFilesOnceOpened) {
    const char* const resultsIsLoser =
        "Error - The results file 'results.unl' is the same file as 'loser.epd', which the run writes.\n";
    struct Late {
        const char* what;
        void (*make)(const std::string& dir);
        const char* command;
        const char* error;               // how its answer ends
        std::vector<std::string> kept;   // files whose text must not change
        std::vector<std::string> made;   // files the command may leave beside dral.log
    };
    const std::vector<Late> cases = {
        {"createbook's games the book once it is open",
         [](const std::string& d) { symlinkIn(d, "/proc/self/fd/4", "g.pgn"); }, "createbook g.pgn book.bin 4",
         "Error - The PGN file is the same file as 'book.bin', which createbook writes.\n", {}, {}},
        {"runepd's results.unl a link to the loser.epd it makes",
         [](const std::string& d) {
             writeFile(d + "/s.epd", MATE1);
             symlinkIn(d, "loser.epd", "results.unl");
         },
         "runepd + s.epd 1", resultsIsLoser, {"s.epd"}, {}},
        {"runepd's loser.epd and results.unl links to one new file",
         [](const std::string& d) {
             writeFile(d + "/s.epd", MATE1);
             symlinkIn(d, "x.epd", "loser.epd");
             symlinkIn(d, "x.epd", "results.unl");
         },
         "runepd + s.epd 1", resultsIsLoser, {"s.epd"}, {}},
        {"runepd's results.unl the loser.epd once it is open",
         [](const std::string& d) {
             writeFile(d + "/s.epd", MATE1);
             writeFile(d + "/loser.epd", "kept\n");
             symlinkIn(d, "/proc/self/fd/5", "results.unl");
         },
         "runepd + s.epd 1", resultsIsLoser, {"s.epd", "loser.epd"}, {}},
        {"PGN on the error log it makes", nullptr, "PGN /proc/self/fd/4",
         "Error - The PGN file is the same file as 'error.log', which PGN writes.\n", {}, {"error.log"}},
        {"PGNscan on the error log it makes", nullptr, "PGNscan /proc/self/fd/4",
         "Error - The PGN file is the same file as 'error.log', which PGNscan writes.\n", {}, {"error.log"}},
    };
    int n = 0;
    for (const Late& c : cases) {
        const std::string dir = dral_test::makeScratchDir("ownlate-" + std::to_string(n++));
        if (c.make) c.make(dir);
        std::vector<std::string> texts;
        for (const std::string& f : c.kept) texts.push_back(readFile(dir + "/" + f));
        std::set<std::string> names = namesIn(dir);
        names.insert("dral.log");
        names.insert(c.made.begin(), c.made.end());
        // Descriptors 3 and up closed: the log is 3, the first file a command opens 4.
        const RunResult r =
            runRedirected(dir, std::string(c.command) + "\nd\nquit\n", "3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-");
        ASSERT_FALSE(r.timedOut) << c.what;
        EXPECT_EQ(r.exitCode, 0) << c.what;
        const std::string text = answer(r, 0);
        const std::string error = c.error;
        EXPECT_TRUE(text.size() >= error.size() && text.compare(text.size() - error.size(), error.size(), error) == 0)
            << c.what << "\n" << text;
        EXPECT_EQ(countOf(text, "Error"), 1) << c.what << "\n" << text;
        EXPECT_NE(answer(r, 1).find("A B C D E F G H"), std::string::npos) << c.what << "\n" << answer(r, 1);
        for (std::size_t i = 0; i < c.kept.size(); ++i)
            EXPECT_EQ(readFile(dir + "/" + c.kept[i]), texts[i]) << c.what << ": " << c.kept[i];
        EXPECT_EQ(namesIn(dir), names) << c.what;
        EXPECT_EQ(countOf(r.out, "POSITION:"), 0) << c.what;
    }
}

// A book whose name leads nowhere it can be made (a link to /proc/self/fd/N with
// nothing open there) fails before a game is read: the Board and the reader stay.
TEST(OwnFiles, ABookThatCannotBeMadeFailsBeforeAGameIsRead) {
    const std::string dir = dral_test::makeScratchDir("ownfiles-nobook");
    writeFile(dir + "/g.pgn", GAME);
    symlinkIn(dir, "/proc/self/fd/9", "book.bin");
    const RunResult r =
        runRedirected(dir, "createbook g.pgn book.bin 4\nd\nPGNnext\nquit\n", "3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-");
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(answer(r, 0), "ERROR in book\nCouldn't open book.bin\nERROR: Could not create bookfile.");
    EXPECT_NE(answer(r, 1).find("WHITE TO MOVE  No# 0"), std::string::npos) << answer(r, 1);
    EXPECT_NE(answer(r, 1).find(" 4| |.| |.| |.| |.|"), std::string::npos) << answer(r, 1);
    EXPECT_EQ(answer(r, 2), "Error - No PGN-File open.\n");
    EXPECT_EQ(readFile(dir + "/g.pgn"), GAME);
}

// Where dral.log is the engine's own standard input, output or error, that run has
// no log: the script is read as it is, and the output is whole, not written over.
TEST(OwnFiles, ALogThatIsAStandardStreamIsNoLog) {
    const std::string script = "d\nquit\n";
    struct Stream {
        const char* what;
        void (*make)(const std::string& dir);
        const char* redirect;
        const char* output;  // the file standard output goes to, or "" for the pipe
    };
    const std::vector<Stream> cases = {
        {"standard input", [](const std::string& d) { writeFile(d + "/dral.log", "d\nquit\n"); }, "< dral.log", ""},
        {"standard input through a link",
         [](const std::string& d) {
             writeFile(d + "/in.txt", "d\nquit\n");
             symlinkIn(d, "in.txt", "dral.log");
         },
         "< in.txt", ""},
        {"standard input, a hard link",
         [](const std::string& d) {
             writeFile(d + "/in.txt", "d\nquit\n");
             hardLinkIn(d, "in.txt", "dral.log");
         },
         "< in.txt", ""},
        {"standard output", nullptr, "> dral.log", "dral.log"},
        {"standard output appended to", [](const std::string& d) { writeFile(d + "/dral.log", "before\n"); },
         ">> dral.log", "dral.log"},
        {"standard output through a link", [](const std::string& d) { symlinkIn(d, "o.txt", "dral.log"); }, "> o.txt",
         "o.txt"},
        {"standard error", nullptr, "2> dral.log", ""},
    };
    int n = 0;
    for (const Stream& c : cases) {
        const std::string dir = dral_test::makeScratchDir("ownlog-" + std::to_string(n++));
        if (c.make) c.make(dir);
        const std::string before = readFile(dir + "/dral.log");
        const RunResult r = runRedirected(dir, script, c.redirect);
        ASSERT_FALSE(r.timedOut) << c.what;
        EXPECT_EQ(r.exitCode, 0) << c.what;
        RunResult shown = r;
        if (*c.output) shown.out = readFile(dir + "/" + c.output);
        const std::string& out = shown.out;
        // Every line once, in order, after what the file held.
        const std::string expectedStart = std::string(c.output) == "dral.log" ? before : "";
        EXPECT_EQ(out.rfind(expectedStart + "#Initializing board\n", 0), 0u) << c.what << "\n" << out.substr(0, 300);
        EXPECT_EQ(countOf(out, "#Initializing board"), 1) << c.what;
        EXPECT_EQ(countOf(out, "DRAL> "), 2) << c.what;
        EXPECT_NE(answer(shown, 0).find("A B C D E F G H"), std::string::npos) << c.what;
        EXPECT_NE(out.find("DRAL> GAME OVER  GAME CANCELED\nBye.\n"), std::string::npos) << c.what;
        const std::string redirect = c.redirect;
        if (redirect[0] == '<') {
            EXPECT_EQ(readFile(dir + "/dral.log"), before) << c.what;  // the script, whole
        } else if (redirect[0] == '2') {
            EXPECT_EQ(readFile(dir + "/dral.log"), "") << c.what;  // nothing logged
        }
    }
}

// The games read into a book of another name, and a scan, change nothing of them.
TEST(OwnFiles, ACopyOfAWrittenFileIsRead) {
    const std::string dir = dral_test::makeScratchDir("ownfiles-copy");
    writeFile(dir + "/g.pgn", GAME);
    const RunResult r = dral_test::runDral(dir, "createbook g.pgn book.bin 4\nPGNscan g.pgn\nquit\n");
    ASSERT_FALSE(r.timedOut);
    EXPECT_NE(answer(r, 0).find("NUMBER OF GAMES       : 1\n"), std::string::npos) << answer(r, 0);
    EXPECT_NE(answer(r, 1).find("TOTAL GAMES READ: 1\n"), std::string::npos) << answer(r, 1);
    EXPECT_EQ(readFile(dir + "/g.pgn"), GAME);
}

// A file of the same name in another folder, or a copy, is another file: read and
// written as any. Nor does a standard stream that is no file (a pipe, /dev/null)
// refuse anything.
TEST(OwnFiles, ADistinctFileOfTheSameNameIsUsed) {
    const std::string dir = dral_test::makeScratchDir("ownfiles-distinct");
    ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0755), 0);
    writeFile(dir + "/g.pgn", GAME);
    writeFile(dir + "/sub/o.txt", MATE1);
    writeFile(dir + "/sub/e.txt", GAME);
    const RunResult r = runRedirected(dir,
                                      "PGN g.pgn\ncreatebook g.pgn sub/dral.log 4\ncreatebook g.pgn sub/error.log 4\n"
                                      "runepd sub/o.txt 1\nPGNscan sub/e.txt\nquit\n",
                                      "> o.txt 2> e.txt");
    ASSERT_FALSE(r.timedOut);
    EXPECT_NE(answer(r, 1).find("Creating opening book sub/dral.log succesful.\n"), std::string::npos) << answer(r, 1);
    EXPECT_NE(answer(r, 2).find("Creating opening book sub/error.log succesful.\n"), std::string::npos)
        << answer(r, 2);
    EXPECT_NE(answer(r, 3).find("SCORE                        = 1/1\n"), std::string::npos) << answer(r, 3);
    EXPECT_NE(answer(r, 4).find("TOTAL GAMES READ: 1\n"), std::string::npos) << answer(r, 4);
    EXPECT_EQ(readFile(dir + "/sub/dral.log").size(), 24u);
    EXPECT_EQ(readFile(dir + "/sub/o.txt"), MATE1);

    writeFile(dir + "/copy.txt", MATE1);
    const RunResult quiet = runRedirected(dir, "createbook g.pgn b.bin 4\nrunepd + copy.txt 1\nquit\n",
                                          "> /dev/null 2> /dev/null");
    ASSERT_FALSE(quiet.timedOut);
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(readFile(dir + "/b.bin").size(), 24u);
    EXPECT_EQ(readFile(dir + "/results.unl").rfind("copy.txt||dral|", 0), 0u) << readFile(dir + "/results.unl");
    EXPECT_NE(readFile(dir + "/results.unl").find("|1|1|1|"), std::string::npos);  // searched, solved, seconds
}

}  // namespace

// The write test every file writer shares, where the runs of the binary cannot reach
// it: folders and files without write access. Root passes every mode bit, so the
// answers are asked of a child that has become the user "nobody" when the tests run
// as root.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "shell/basic_stuff.h"
#include "shell/commands.h"
#include "shell/console.h"
#include "support/dral_run.h"

namespace {

constexpr uid_t kNobody = 65534;

struct Case {
    const char* path;  // in the scratch directory
    bool writable;
};

// What answer() gives in a child of its own (which may change its user or its
// descriptors), or "child failed" when the child ends otherwise than with status 0.
std::string answerOfChild(const std::function<std::string()>& answer) {
    int answers[2];
    if (::pipe(answers) != 0) return "no pipe";
    std::cout.flush();  // nothing buffered is written twice
    const pid_t pid = ::fork();
    if (pid < 0) return "no fork";
    if (pid == 0) {
        ::close(answers[0]);
        const std::string got = answer();
        const bool sent = ::write(answers[1], got.data(), got.size()) == static_cast<ssize_t>(got.size());
        ::_exit(sent ? 0 : 3);
    }
    ::close(answers[1]);
    std::string got;
    char buf[256];
    ssize_t n;
    while ((n = ::read(answers[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    ::close(answers[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
    return got;
}

// For each case, '1' when both the test and the open say yes, '0' when both say no,
// and '?' when they disagree; asked as an unprivileged user.
std::string askedWithoutPrivileges(const std::string& dir, const std::vector<Case>& cases) {
    return answerOfChild([&] {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(2);
        std::string got;
        for (const Case& c : cases) {
            const std::string path = dir + "/" + c.path;
            const bool test = isWritableAsFile(path);
            OutFile out(path, WriteMode::Append);
            got += test == out.is_open() ? (test ? '1' : '0') : '?';
        }
        return got;
    });
}

}  // namespace

TEST(WritableAsFile, WithoutWriteAccessAlsoBehindALink) {
    // Where nobody can reach: the build tree may lie in a folder only root enters.
    const dral_test::NobodyPlace nobody(false);
    if (!nobody.ok()) GTEST_SKIP() << nobody.reason();
    const std::string dir = nobody.freshDir(dral_test::testName("files-"), false);
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir + "/locked").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir + "/open").c_str(), 0777), 0);
    ASSERT_EQ(::chmod((dir + "/open").c_str(), 0777), 0);
    dral_test::writeFile(dir + "/locked/theirs", "kept\n");
    ASSERT_EQ(::chmod((dir + "/locked/theirs").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("locked/new", (dir + "/to-locked").c_str()), 0);
    ASSERT_EQ(::symlink("locked/theirs", (dir + "/to-theirs").c_str()), 0);
    ASSERT_EQ(::symlink("open/new", (dir + "/to-open").c_str()), 0);
    // A link that lies in a folder we may not write, to one we may.
    ASSERT_EQ(::symlink("../open/other", (dir + "/locked/out").c_str()), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((dir + "/locked").c_str(), 0, 0), 0);
        ASSERT_EQ(::chown((dir + "/locked/theirs").c_str(), 0, 0), 0);
    } else {
        // Our own folder and file: without their write bits.
        ASSERT_EQ(::chmod((dir + "/locked/theirs").c_str(), 0444), 0);
        ASSERT_EQ(::chmod((dir + "/locked").c_str(), 0555), 0);
    }

    const std::vector<Case> cases = {
        {"locked/new", false}, {"to-locked", false}, {"locked/theirs", false}, {"to-theirs", false},
        {"open/new", true},    {"to-open", true},    {"locked/out", true},
    };
    const std::string got = askedWithoutPrivileges(dir, cases);
    ASSERT_EQ(got.size(), cases.size()) << got;
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(got[i], cases[i].writable ? '1' : '0') << cases[i].path << " ('?': the test and the open disagree)";
    EXPECT_EQ(dral_test::readFile(dir + "/locked/theirs"), "kept\n");
    EXPECT_FALSE(dral_test::fileExists(dir + "/locked/new"));
    EXPECT_TRUE(dral_test::fileExists(dir + "/open/other"));

    ::chmod((dir + "/locked").c_str(), 0755);
    dral_test::removeTree(dir);
}

// The files a command must not read: those open for writing, found by the file
// itself (a link, a hard link, a name moved away), and no longer once closed.
TEST(OpenWrittenFiles, FoundByTheFileWhileOpen) {
    dral_test::InScratchDir here("open-written");
    OutFile log("a.log", WriteMode::Truncate);
    ASSERT_TRUE(log.is_open());
    ASSERT_EQ(::symlink("a.log", "sym"), 0);
    ASSERT_EQ(::link("a.log", "hard"), 0);
    EXPECT_EQ(openWrittenFileLike("a.log"), "a.log");
    EXPECT_EQ(openWrittenFileLike("sym"), "a.log");
    EXPECT_EQ(openWrittenFileLike("hard"), "a.log");
    EXPECT_EQ(openWrittenFileLike("missing"), "");
    ASSERT_EQ(::rename("a.log", "moved"), 0);
    EXPECT_EQ(openWrittenFileLike("moved"), "a.log");
    EXPECT_TRUE(isSameFile("moved", "hard"));
    EXPECT_FALSE(isSameFile("moved", "sym"));  // its target is gone
    EXPECT_FALSE(isSameFile("missing", "missing"));
    log.close();
    EXPECT_EQ(openWrittenFileLike("moved"), "");
}

namespace {

// Puts a descriptor in the place of a standard stream while it lives.
class StreamSwap {
public:
    StreamSwap(int which, int fd) : stream(which), saved(::dup(which)) {
        ::dup2(fd, which);
        ::close(fd);
    }
    ~StreamSwap() {
        ::dup2(saved, stream);
        ::close(saved);
    }
    StreamSwap(const StreamSwap&) = delete;
    StreamSwap& operator=(const StreamSwap&) = delete;

private:
    int stream;
    int saved;
};

// The refusal's message, or "" when the write is let through.
std::string refusalOf(const std::string& path, const std::vector<std::string>& written = {},
                      const OutFile* reopened = nullptr) {
    try {
        refuseWritingOverWhatIsUsed(path, "book file", written, "the run", reopened);
    } catch (const BadCmdException& e) {
        EXPECT_EQ(e.code, FILE_ERROR);
        return e.what();
    }
    return "";
}

}  // namespace

// A standard stream counts as a file only where it is a regular file: found by
// the file, whatever name leads to it; a copy, /dev/null or a pipe is none.
TEST(StandardStreamFiles, FoundByTheFileOnly) {
    dral_test::InScratchDir here("stream-files");
    dral_test::writeFile("in.txt", "quit\n");
    dral_test::writeFile("copy.txt", "quit\n");
    ASSERT_EQ(::symlink("in.txt", "sym"), 0);
    ASSERT_EQ(::link("in.txt", "hard"), 0);
    {
        StreamSwap in(0, ::open("in.txt", O_RDONLY));
        for (const char* name : {"in.txt", "sym", "hard", "/proc/self/fd/0"})
            EXPECT_TRUE(isStandardStreamFile(name, 0)) << name;
        EXPECT_FALSE(isStandardStreamFile("copy.txt", 0));
        EXPECT_FALSE(isStandardStreamFile("missing", 0));
        EXPECT_FALSE(isStandardStreamFile("in.txt", 2));
    }
    {
        StreamSwap in(0, ::open("/dev/null", O_RDONLY));
        EXPECT_FALSE(isStandardStreamFile("/dev/null", 0));
    }
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    {
        StreamSwap in(0, ends[0]);
        EXPECT_FALSE(isStandardStreamFile("/proc/self/fd/0", 0));
    }
    ::close(ends[1]);
}

// What a command must not write over: a file the engine holds open (but the one
// it opens again), one the command opens before, standard error or input as files.
TEST(WritingOverFilesInUse, IsRefusedNamingBoth) {
    dral_test::InScratchDir here("writing-over");
    OutFile log("a.log", WriteMode::Truncate);
    ASSERT_TRUE(log.is_open());
    ASSERT_EQ(::symlink("a.log", "sym"), 0);
    dral_test::writeFile("earlier", "");
    ASSERT_EQ(::link("earlier", "hard"), 0);
    dral_test::writeFile("std.txt", "");

    EXPECT_EQ(refusalOf("sym"), "The book file is the same file as 'a.log', which the engine writes.");
    EXPECT_EQ(openWrittenFileLike("sym", &log), "");
    EXPECT_EQ(refusalOf("a.log", {}, &log), "");
    EXPECT_EQ(refusalOf("hard", {"a.log", "earlier"}),
              "The book file is the same file as 'earlier', which the run writes.");
    EXPECT_EQ(refusalOf("new.bin", {"new.bin"}), "");  // nothing there yet
    {
        StreamSwap err(2, ::open("std.txt", O_WRONLY | O_APPEND));
        EXPECT_EQ(refusalOf("std.txt"), "The book file is the same file as the standard error, which the engine writes.");
    }
    {
        StreamSwap in(0, ::open("std.txt", O_RDONLY));
        EXPECT_EQ(refusalOf("std.txt"), "The book file is the same file as the standard input, which the engine reads.");
    }
    EXPECT_EQ(refusalOf("std.txt"), "");
    log.close();
    EXPECT_EQ(refusalOf("sym"), "");
}

// The start-up mend of closed standard descriptors, run in a child: each closed
// one is held by /dev/null, or where that fails by a descriptor that only holds
// its number; no file opened after it lands on 0-2, and the log written through
// the output stream gets all of its lines whatever holds descriptor 1.
TEST(StandardDescriptors, ClosedOnesAreHeldSoNoFileTakesThem) {
    struct Case {
        const char* what;
        std::vector<int> closed;
        bool devNull;  // /dev/null can be opened
    };
    const Case cases[] = {
        {"all, /dev/null", {0, 1, 2}, true},
        {"all, no /dev/null", {0, 1, 2}, false},
        {"output, no /dev/null", {1}, false},
        {"input and error, no /dev/null", {0, 2}, false},
        {"input, /dev/null", {0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dral_test::InScratchDir here("std-descriptors");
        const std::string failures = answerOfChild([&] {
            std::string failed;
            std::streambuf* const out = std::cout.rdbuf();
            for (const int fd : c.closed) ::close(fd);
            if (c.devNull)
                holdStandardDescriptors({openNullDevice, openNumberHolder});
            else
                holdStandardDescriptors({[] { return -1; }, openNumberHolder});
            for (const int fd : c.closed) {
                struct stat st;
                const int flags = ::fcntl(fd, F_GETFL);
                if (flags == -1)
                    failed += " " + std::to_string(fd) + " still closed";
                else if (c.devNull ? ::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) : !(flags & O_PATH))
                    failed += " " + std::to_string(fd) + " held by something else";
            }
            {
                TeeStream log("std.log");
                log.setLogging(true);
                log << "line" << std::endl;
                if (!log.good()) failed += " the stream failed";
                char real[PATH_MAX];
                for (int fd = 0; fd <= 2; ++fd) {
                    const std::string link = "/proc/self/fd/" + std::to_string(fd);
                    const ssize_t n = ::readlink(link.c_str(), real, sizeof real - 1);
                    if (n > 0 && std::string(real, static_cast<std::size_t>(n)).find("std.log") != std::string::npos)
                        failed += " the log is on " + std::to_string(fd);
                }
            }
            if (dral_test::readFile("std.log") != "line\n") failed += " the log lost its line";
            const bool outClosed = std::find(c.closed.begin(), c.closed.end(), 1) != c.closed.end();
            if (!outClosed && std::cout.rdbuf() != out) failed += " an open output was replaced";
            return failed;
        });
        EXPECT_EQ(failures, "");
    }
}

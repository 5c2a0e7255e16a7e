// The runner every end-to-end test starts the engine with, on small programs of the
// system: what it feeds and reads must neither stall nor get lost.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <vector>

#include "support/child_process.h"
#include "support/pty_run.h"
#include "support/xboard_pipe.h"

using dral_test::ChildProcess;

namespace {

const int kPatienceMs = dral_test::kHangBoundMs;

TEST(ChildProcess, StreamsArriveWholeAndApart) {
    // More than a pipe holds, both ways at once: the child's output must be read
    // while its input is still being written.
    std::string big;
    for (int i = 0; big.size() < (1u << 20); ++i) big += std::to_string(i) + "\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;  // to /bin/sh
        ChildProcess::Streams streams;
        std::string input;
        std::string out;
        std::string err;
        int exitCode;
    };
    const Case cases[] = {
        {"a large input echoed", {"-c", "cat"}, ChildProcess::Streams::Pipes, big, big, "", 0},
        {"output and error apart", {"-c", "echo out; echo err >&2; exit 3"}, ChildProcess::Streams::Pipes, "",
         "out\n", "err\n", 3},
        {"error joins the output", {"-c", "echo out; echo err >&2"}, ChildProcess::Streams::MergedOutput, "",
         "out\nerr\n", "", 0},
        {"input that is never read", {"-c", "exec 0<&-; echo gone"}, ChildProcess::Streams::Pipes, big, "gone\n",
         "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess child;
        ASSERT_TRUE(child.start("/bin/sh", c.args, "/", c.streams));
        child.write(c.input);
        child.closeInput();
        const int status = child.waitExit(kPatienceMs);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
        EXPECT_TRUE(child.out() == c.out) << child.out().size() << " bytes of " << c.out.size();
        EXPECT_EQ(child.err(), c.err);
    }
}

TEST(ChildProcess, TheTerminalIsTheControllingOneAndDeadlinesKill) {
    ChildProcess tty;
    ASSERT_TRUE(tty.start("/bin/sh", {"-c", "tty; echo \"dir $PWD\""}, "/tmp", ChildProcess::Streams::Terminal));
    const int status = tty.waitExit(kPatienceMs);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(tty.out().rfind("/dev/pts/", 0), 0u) << tty.out();
    EXPECT_NE(tty.out().find("dir /tmp\r\n"), std::string::npos) << tty.out();

    // A child past its deadline is killed: -1, and no wait for its end.
    ChildProcess sleeper;
    ASSERT_TRUE(sleeper.start("/bin/sleep", {"600"}, "/", ChildProcess::Streams::Pipes));
    EXPECT_EQ(sleeper.waitExit(100), -1);
    EXPECT_FALSE(sleeper.running());

    // A program that cannot be run ends with 127.
    ChildProcess missing;
    ASSERT_TRUE(missing.start("/nonexistent/program", {}, "/", ChildProcess::Streams::Pipes));
    const int missingStatus = missing.waitExit(kPatienceMs);
    EXPECT_TRUE(WIFEXITED(missingStatus) && WEXITSTATUS(missingStatus) == 127) << missingStatus;
}

// A wait on a child that has ended ends with it, however far off its deadline,
// and its failure tells how the child ended and what it wrote: so for each helper
// that waits on the engine.
TEST(ChildProcess, AWaitEndsWithTheChildAndTellsHowItEnded) {
    struct Case {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        std::string dir;
        ChildProcess::Streams streams;
        const char* ending;
        const char* output;  // seen in the message
    };
    const Case cases[] = {
        {"an exit, on pipes", "/bin/sh", {"-c", "echo said; exit 3"}, "/", ChildProcess::Streams::Pipes,
         "exit code 3", "[said\n]"},
        {"an exit, on a terminal", "/bin/sh", {"-c", "echo said; exit 4"}, "/", ChildProcess::Streams::Terminal,
         "exit code 4", "[said\r\n]"},
        {"a signal", "/bin/sh", {"-c", "echo said >&2; kill -9 $$"}, "/", ChildProcess::Streams::MergedOutput,
         "signal 9", "said"},
        {"a program that cannot be run", "/nonexistent/program", {}, "/", ChildProcess::Streams::Pipes,
         "exit code 127", "cannot run /nonexistent/program: No such file or directory"},
        {"a folder that cannot be entered", "/bin/true", {}, "/nonexistent", ChildProcess::Streams::Terminal,
         "exit code 126", "cannot enter /nonexistent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess child;
        ASSERT_TRUE(child.start(c.program, c.args, c.dir, c.streams));
        const ::testing::AssertionResult waited = child.pumpUntil([] { return false; }, kPatienceMs);
        EXPECT_FALSE(waited);
        EXPECT_NE(std::string(waited.message()).find(c.ending), std::string::npos) << waited.message();
        EXPECT_NE(std::string(waited.message()).find(c.output), std::string::npos) << waited.message();
        EXPECT_FALSE(child.running());
    }

    PtyDral pty;
    ASSERT_TRUE(pty.start("/bin/false", "/"));
    for (const ::testing::AssertionResult& waited :
         {pty.waitFor("DRAL> ", kPatienceMs), pty.waitLineMode(false, kPatienceMs)}) {
        EXPECT_FALSE(waited);
        EXPECT_NE(std::string(waited.message()).find("exit code 1"), std::string::npos) << waited.message();
    }
    EXPECT_EQ(pty.waitExit(kPatienceMs), 1 << 8) << "the status taken by the wait";

    XBoardPipe pipe;
    ASSERT_TRUE(pipe.start("/bin/sh", {"-c", "echo feature done=1; exit 5"}, "/"));
    const ::testing::AssertionResult waited = pipe.waitFor("move ", kPatienceMs);
    EXPECT_FALSE(waited);
    EXPECT_NE(std::string(waited.message()).find("exit code 5"), std::string::npos) << waited.message();
    EXPECT_NE(std::string(waited.message()).find("feature done=1"), std::string::npos) << waited.message();
    EXPECT_EQ(pipe.waitExit(kPatienceMs), 5);
}

}  // namespace

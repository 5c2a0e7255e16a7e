// The runner every end-to-end test starts the engine with, on small programs of the
// system: what it feeds and reads must neither stall nor get lost.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <vector>

#include "support/child_process.h"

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

}  // namespace

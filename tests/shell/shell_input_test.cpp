// The standard-input layer, run in a child whose descriptor 0 is a pipe.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "shell/input.h"
#include "support/child_process.h"

namespace {

// Runs body in a child reading from a pipe; feed writes to the pipe (and may close it).
// The child's exit status is its number of failed checks.
int inChild(const std::function<void(int writeFd)>& feed, const std::function<int()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[1]);
        ::dup2(fds[0], 0);
        ::_exit(body());
    }
    ::close(fds[0]);
    feed(fds[1]);
    if (fds[1] >= 0) ::close(fds[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void put(int fd, const std::string& s) {
    ssize_t n = ::write(fd, s.data(), s.size());
    (void)n;
}

int expectLine(std::size_t maxLen, const std::string& want) {
    std::string got;
    if (!input::readLine(got, maxLen)) {
        std::cerr << "no line, wanted [" << want << "]\n";
        return 1;
    }
    if (got != want) {
        std::cerr << "got [" << got << "] wanted [" << want << "]\n";
        return 1;
    }
    return 0;
}

// Waits until descriptor 0 shows what the parent did to the pipe: bytes written
// (POLLIN) or its end (POLLHUP). 1 (a failure) when it never does.
int expectPipeShows(short event, const char* what) {
    const bool shown = dral_test::waitUntil(
        [event] {
            pollfd p{0, POLLIN, 0};
            return ::poll(&p, 1, 0) > 0 && (p.revents & event);
        },
        60000);
    if (!shown) std::cerr << "the pipe never showed " << what << "\n";
    return shown ? 0 : 1;
}

int expectEnd() {
    std::string got;
    if (input::readLine(got, 79)) {
        std::cerr << "unexpected line [" << got << "]\n";
        return 1;
    }
    return 0;
}

}  // namespace

TEST(InputLayer, LinesCrLfCutsAndEnd) {
    int failures = inChild(
        [](int fd) { put(fd, "new\r\n\n\r\n" + std::string(100, 'x') + "\nm e7e8q\r\n" + std::string(79, 'y') +
                             "\r\n" + std::string("ab\0cd\r\n", 7) + "last"); },
        [] {
            int f = 0;
            f += expectLine(79, "new");
            f += expectLine(79, "");
            f += expectLine(79, "");
            f += expectLine(79, std::string(79, 'x'));  // the rest of the long line is skipped
            f += expectLine(79, "m e7e8q");
            f += expectLine(79, std::string(79, 'y'));  // the CR beyond the cut goes too
            f += expectLine(79, "ab");                   // cut at the NUL
            f += expectLine(79, "last");                 // no line feed at the end
            f += expectEnd();
            f += expectEnd();
            return f;
        });
    EXPECT_EQ(failures, 0);
}

TEST(InputLayer, ShortBufferAnswerSkipsItsRest) {
    int failures = inChild([](int fd) { put(fd, "yes, please go on\nnext\n"); },
                           [] { return expectLine(9, "yes, plea") + expectLine(79, "next") + expectEnd(); });
    EXPECT_EQ(failures, 0);
}

TEST(InputLayer, PendingCountsReadAheadAndEndButAPipeNeverPressesAKey) {
    int syncPipe[2];
    ASSERT_EQ(::pipe(syncPipe), 0);
    int failures = inChild(
        [&](int fd) {
            ::close(syncPipe[1]);
            char c;
            // Step 1: the child checks that an idle pipe has nothing pending.
            if (::read(syncPipe[0], &c, 1) != 1) return;
            put(fd, "a\nb\n");
            if (::read(syncPipe[0], &c, 1) != 1) return;
            ::close(fd);  // end of input
            ::close(syncPipe[0]);
        },
        [&] {
            ::close(syncPipe[0]);
            int f = 0;
            if (input::pending()) { std::cerr << "pending on an idle pipe\n"; ++f; }
            if (input::inputEnded()) { std::cerr << "an idle pipe ended\n"; ++f; }
            if (::write(syncPipe[1], "1", 1) != 1) return 99;
            f += expectPipeShows(POLLIN, "the bytes written");
            if (!input::pending()) { std::cerr << "waiting bytes not pending\n"; ++f; }
            if (input::keyPressed()) { std::cerr << "a pipe pressed a key\n"; ++f; }
            if (input::inputEnded()) { std::cerr << "waiting bytes ended the input\n"; ++f; }
            f += expectLine(79, "a");
            // "b" now sits in the layer's own buffer: still pending.
            if (!input::pending()) { std::cerr << "read-ahead not pending\n"; ++f; }
            f += expectLine(79, "b");
            if (::write(syncPipe[1], "2", 1) != 1) return 99;
            f += expectPipeShows(POLLHUP, "its end");
            if (!input::pending()) { std::cerr << "end of input not pending\n"; ++f; }
            if (!input::inputEnded()) { std::cerr << "a closed pipe did not end\n"; ++f; }
            if (input::keyPressed()) { std::cerr << "the end pressed a key\n"; ++f; }
            f += expectEnd();
            if (!input::pending()) { std::cerr << "after the end: not pending\n"; ++f; }
            return f;
        });
    EXPECT_EQ(failures, 0);
}

// A file holds all it ever will: it has ended before and after a read, and its
// lines are still read to the last.
TEST(InputLayer, AFileHasEndedWhetherReadOrNot) {
    char path[] = "/tmp/dral-input-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    put(fd, "a\nb\n");
    ::close(fd);
    pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open(path, O_RDONLY);
        if (in < 0 || ::dup2(in, 0) != 0) ::_exit(99);
        int f = 0;
        if (!input::inputEnded()) { std::cerr << "an unread file did not end\n"; ++f; }
        f += expectLine(79, "a");
        if (!input::inputEnded()) { std::cerr << "a file read to its end did not end\n"; ++f; }
        f += expectLine(79, "b") + expectEnd();
        ::_exit(f);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::unlink(path);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Where the terminal will not take the kept keys back (here: it is not the
// process's controlling terminal, and the process may not override that), they are
// still shown after the prompt and read from the buffer, never echoed before.
TEST(InputLayer, KeptKeysTheTerminalRefusesAreShownAfterThePromptAndRead) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(master);
        if (::dup2(slave, 0) != 0 || ::dup2(slave, 1) != 1) ::_exit(99);
        if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(99);
        char probe = ' ';
        if (::ioctl(0, TIOCSTI, &probe) == 0) ::_exit(77);  // it takes them: nothing to test here
        int f = 0;
        {
            input::KeyMode keys(true);
            if (!dral_test::waitUntil([] { return input::keyPressed(); }, 60000)) {
                std::cerr << "no key came\n";
                ::_exit(f + 1);
            }
        }
        std::cout << "P> " << std::flush;
        f += expectLine(79, "xd");
        ::_exit(f);
    }
    ::close(slave);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    std::string out;
    auto outputHas = [&](const std::string& text) {
        char chunk[256];
        ssize_t n;
        while ((n = ::read(master, chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<std::size_t>(n));
        return out.find(text) != std::string::npos;
    };
    const bool keyMode = dral_test::waitUntil(
        [&] {
            termios t;
            return ::tcgetattr(master, &t) == 0 && !(t.c_lflag & ICANON);
        },
        60000);
    if (keyMode) {
        put(master, "x");
        EXPECT_TRUE(dral_test::waitUntil([&] { return outputHas("P> x"); }, 60000)) << out;
        EXPECT_EQ(out.find('x'), out.find("P> x") + 3) << "the key was echoed before the prompt: " << out;
        put(master, "d\n");
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "this terminal takes kept keys back";
    EXPECT_TRUE(keyMode) << "the child never switched to key mode";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

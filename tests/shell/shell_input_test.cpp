// The standard-input layer, run in a child whose descriptor 0 is a pipe.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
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

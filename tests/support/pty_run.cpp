/*
 * Drives the dral binary on a pseudo-terminal. start forks it with forkpty onto the terminal's far
 * side, and the test talks through the master descriptor. type writes keystrokes, and readSome
 * appends what the terminal gives back to out. waitFor, waitLineMode and waitExit poll through
 * readSome until their condition holds or their deadline passes. The destructor kills and reaps a
 * child still running, so a failed test leaves no process behind.
 */
#include "support/pty_run.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

long long nowMs() {
    using namespace std::chrono;
    // steady_clock, so deadlines do not move when the wall clock is set.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

PtyDral::~PtyDral() {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    if (master >= 0) ::close(master);
}

bool PtyDral::start(const std::string& binary, const std::string& dir) {
    // forkpty gives the child the terminal as its controlling terminal and its standard streams.
    pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return false;
    if (pid == 0) {
        // By shell convention, 126 means the folder could not be entered and 127 that the binary
        // could not be run.
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return true;
}

void PtyDral::type(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text when the terminal buffer is full. The loop sends
        // the rest, retries after a signal and gives up on any other failure.
        const ssize_t n = ::write(master, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void PtyDral::signal(int sig) {
    if (pid > 0) ::kill(pid, sig);
}

bool PtyDral::readSome(int waitMs) {
    pollfd p{master, POLLIN, 0};
    // A timeout or a poll failure counts as still open; only a failed read reports the end.
    if (::poll(&p, 1, waitMs) <= 0) return true;
    char buf[4096];
    const ssize_t n = ::read(master, buf, sizeof buf);
    // EIO: the other side is closed.
    if (n <= 0) return false;
    out.append(buf, static_cast<std::size_t>(n));
    return true;
}

bool PtyDral::waitFor(const std::string& text, int timeoutMs, std::size_t from) {
    const long long deadline = nowMs() + timeoutMs;
    for (;;) {
        if (out.find(text, from) != std::string::npos) return true;
        // One last search after the deadline or the end catches text the final read brought in.
        if (nowMs() >= deadline || !readSome(20)) return out.find(text, from) != std::string::npos;
    }
}

bool PtyDral::lineMode() const {
    termios t;
    // Both ends of a pseudo-terminal share one mode.
    if (::tcgetattr(master, &t) != 0) return false;
    return (t.c_lflag & ICANON) != 0;
}

bool PtyDral::waitLineMode(bool want, int timeoutMs) {
    const long long deadline = nowMs() + timeoutMs;
    while (lineMode() != want) {
        if (nowMs() >= deadline) return false;
        // Once the terminal is closed, sleeps instead of spinning.
        if (!readSome(10)) ::usleep(10000);
    }
    return true;
}

int PtyDral::waitExit(int timeoutMs) {
    const long long deadline = nowMs() + timeoutMs;
    int status = 0;
    for (;;) {
        // Reading on: a full terminal buffer would block its last writes.
        const bool open = readSome(20);
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            pid = -1;
            return status;
        }
        if (nowMs() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
            return -1;
        }
        if (!open) ::usleep(10000);
    }
}

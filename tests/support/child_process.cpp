/*
 * Runs another program as a child of the test and talks to it without ever blocking. start makes
 * pipes or a pseudo-terminal, forks and sets up the child's streams, directory, user and memory
 * limit, then makes the parent's descriptors non-blocking. write queues input, and pump moves it
 * out and pulls output into outText and errText whenever poll says a descriptor is ready. ended
 * reaps the child with WNOHANG, recording its status and CPU time, and pumpUntil and waitExit loop
 * on pump and ended up to a deadline. The destructor kills a child that is still running.
 */
#include "support/child_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dral_test {

// A steady clock, so a change to the wall clock cannot move a deadline.
long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// done() is polled every 5 ms. At the deadline it is asked once more, so a condition that came
// true during the last sleep still counts.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    const long long deadline = nowMs() + timeoutMs;
    while (!done()) {
        if (nowMs() >= deadline) return done();
        ::usleep(5000);
    }
    return true;
}

namespace {

// Setting fd to -1 makes a second call do nothing, and the -1 also marks the stream as gone for
// the rest of the class.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Read, modify, write keeps the flags already set. It serves for FD_CLOEXEC through F_GETFD and
// F_SETFD, and for O_NONBLOCK through F_GETFL and F_SETFL.
void setFlag(int fd, int getCmd, int setCmd, int flag) { ::fcntl(fd, setCmd, ::fcntl(fd, getCmd) | flag); }

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

// In the child, once its standard error is in place: why it cannot run, for the
// output a failed wait reports.
[[noreturn]] void failChild(const char* what, const std::string& name, int code) {
    // errno is read before any write, since a write could change it.
    const char* reason = std::strerror(errno);
    for (const char* part : {"child: cannot ", what, " ", name.c_str(), ": ", reason, "\n"})
        if (::write(2, part, std::strlen(part)) < 0) break;
    ::_exit(code);
}

}  // namespace

// The child is reaped after the kill so it leaves no zombie. In terminal mode inFd and outFd are
// the terminal itself, so it is closed once, through terminalFd.
ChildProcess::~ChildProcess() {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    if (inFd != terminalFd) closeFd(inFd);
    if (outFd != terminalFd) closeFd(outFd);
    closeFd(errFd);
    closeFd(terminalFd);
}

bool ChildProcess::start(const std::string& binary, const std::vector<std::string>& args, const std::string& dir,
                         Streams streams, long memoryLimitKb) {
    // The child's ends of its streams; every descriptor is close-on-exec, so no
    // other child started meanwhile holds a pipe open.
    int childIn = -1, childOut = -1, childErr = -1;
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    bool ok = true;
    const bool onTerminal = streams == Streams::Terminal || streams == Streams::TerminalNotControlling;
    if (onTerminal) {
        int slave = -1;
        // The parent keeps the master side; the slave becomes all three of the child's standard
        // streams.
        ok = ::openpty(&terminalFd, &slave, nullptr, nullptr, nullptr) == 0;
        if (ok) {
            setFlag(terminalFd, F_GETFD, F_SETFD, FD_CLOEXEC);
            setFlag(slave, F_GETFD, F_SETFD, FD_CLOEXEC);
            childIn = childOut = childErr = slave;
            inFd = outFd = terminalFd;
        }
    } else {
        // If one pipe cannot be made, the ones after it are not tried. MergedOutput makes no error
        // pipe, so err[0] stays -1 and errFd with it.
        ok = ::pipe2(in, O_CLOEXEC) == 0 && ::pipe2(out, O_CLOEXEC) == 0 &&
             (streams == Streams::MergedOutput || ::pipe2(err, O_CLOEXEC) == 0);
        childIn = in[0];
        childOut = out[1];
        childErr = streams == Streams::MergedOutput ? out[1] : err[1];
        inFd = in[1];
        outFd = out[0];
        errFd = err[0];
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The fork only happens once every descriptor exists.
    if (ok) pid = ::fork();
    if (ok && pid == 0) {
        // The child needs a session of its own before the terminal can become its controlling
        // terminal. TerminalNotControlling also gets a new session but skips TIOCSCTTY.
        if (onTerminal && ::setsid() < 0) ::_exit(126);
        if (streams == Streams::Terminal && ::ioctl(childIn, TIOCSCTTY, 0) != 0) ::_exit(126);
        // The copies on 0, 1 and 2 do not carry close-on-exec, so they survive execv while the
        // originals close.
        if (::dup2(childIn, 0) < 0 || ::dup2(childOut, 1) < 0 || ::dup2(childErr, 2) < 0) ::_exit(126);
        if (::chdir(dir.c_str()) != 0) failChild("enter", dir, 126);
        // The groups are dropped first and the group id is set before the user id, because after
        // setuid a former root can no longer change either of them.
        if (switchUser && (::setgroups(0, nullptr) != 0 || ::setgid(asGid) != 0 || ::setuid(asUid) != 0))
            failChild("become user", std::to_string(asUid), 126);
        // Last: this process may already use more than the limit allows.
        if (memoryLimitKb > 0) {
            // For example, 65536 kB becomes 67108864 bytes, used as both the soft and the hard
            // limit.
            const rlim_t bytes = static_cast<rlim_t>(memoryLimitKb) * 1024;
            const rlimit limit{bytes, bytes};
            if (::setrlimit(RLIMIT_AS, &limit) != 0)
                failChild("limit the address space (kB) to", std::to_string(memoryLimitKb), 126);
        }
        ::execv(binary.c_str(), argv.data());
        // execv returns only on failure. Code 127 marks a program that could not be run, and 126 a
        // failure in the setup before it.
        failChild("run", binary, 127);
    }
    // The parent closes the child's ends, so that the output reads end of file once the child is
    // gone. In terminal mode childIn is the slave.
    if (onTerminal) {
        closeFd(childIn);
    } else {
        closeFd(in[0]);
        closeFd(out[1]);
        closeFd(err[1]);
    }
    if (!ok || pid < 0) {
        pid = -1;
        return false;
    }
    // Non-blocking descriptors make reads and writes return EAGAIN instead of stalling the test.
    for (int fd : {inFd, outFd, errFd})
        if (fd >= 0) setFlag(fd, F_GETFL, F_SETFL, O_NONBLOCK);
    // A child that ends early must not kill the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

void ChildProcess::write(const std::string& text) {
    // Text is queued first and written as far as the pipe takes it now; the rest goes out on later
    // pumps.
    pending += text;
    writePending();
}

void ChildProcess::closeInput() {
    // The pipe is closed in writePending once the queue is empty, which may be right away.
    closeWhenWritten = true;
    writePending();
}

void ChildProcess::signal(int sig) {
    if (pid > 0) ::kill(pid, sig);
}

// A partial write erases only the prefix that was written. EAGAIN leaves the rest for later, while
// a write of 0 bytes or any other error drops the whole queue.
void ChildProcess::writePending() {
    while (inFd >= 0 && !pending.empty()) {
        const ssize_t n = ::write(inFd, pending.data(), pending.size());
        if (n > 0) {
            pending.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            return;
        } else {
            pending.clear();  // the child closed its end
        }
    }
    // A terminal is never closed here, since it also carries the output.
    if (pending.empty() && closeWhenWritten && inFd != terminalFd) closeFd(inFd);
}

// The descriptor is drained in 64 KiB chunks until EAGAIN, so a single ready event empties
// everything that has arrived.
void ChildProcess::readFrom(int& fd, std::string& text) {
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            text.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        // The end, or EIO: a terminal whose other side is closed. The terminal
        // itself stays open for its modes.
        if (fd != terminalFd) ::close(fd);
        fd = -1;
        return;
    }
}

void ChildProcess::pump(int waitMs) {
    writePending();
    pollfd fds[3];
    nfds_t n = 0;
    const bool wantWrite = inFd >= 0 && !pending.empty();
    // On a terminal, inFd equals outFd, so its write interest joins the read entry on the next
    // line rather than getting a second pollfd.
    if (wantWrite && inFd != outFd) fds[n++] = {inFd, POLLOUT, 0};
    if (outFd >= 0) fds[n++] = {outFd, static_cast<short>(POLLIN | (wantWrite && inFd == outFd ? POLLOUT : 0)), 0};
    if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
    if (n == 0) {
        // With nothing to poll, a short sleep of at most 10 ms stops a calling loop from spinning.
        if (waitMs > 0) ::usleep(static_cast<useconds_t>(std::min(waitMs, 10)) * 1000);
        return;
    }
    // A timeout, an error or an interrupted poll returns without reading anything.
    if (::poll(fds, n, waitMs) <= 0) return;
    for (nfds_t i = 0; i < n; ++i) {
        if (!fds[i].revents) continue;
        // POLLHUP or POLLERR without data still leads to a read, whose end of file or EIO closes
        // the stream.
        if (fds[i].fd == outFd && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) readFrom(outFd, outText);
        if (fds[i].fd == errFd && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) readFrom(errFd, errText);
    }
    writePending();
}

// WNOHANG keeps the check from blocking. The CPU time comes from the rusage of the wait, because
// after reaping the /proc entry is gone.
bool ChildProcess::ended() {
    if (reaped) return true;
    if (pid <= 0) return false;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, WNOHANG, &usage) != pid) return false;
    pid = -1;
    reaped = true;
    endStatus = status;
    cpuAtExit = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return true;
}

std::string ChildProcess::ending() const {
    // Checked first: a killed child is marked as reaped but has no endStatus.
    if (killed) return "killed at the deadline";
    if (!reaped) return pid > 0 ? "still running" : "never started";
    if (WIFEXITED(endStatus)) return "exit code " + std::to_string(WEXITSTATUS(endStatus));
    if (WIFSIGNALED(endStatus))
        return "signal " + std::to_string(WTERMSIG(endStatus)) + " (" + ::strsignal(WTERMSIG(endStatus)) + ")";
    return "wait status " + std::to_string(endStatus);
}

std::string ChildProcess::report() const {
    // The end of a long output: where it stopped is what tells.
    const auto tail = [](const std::string& text) {
        const std::size_t shown = 2000;
        std::string t = std::to_string(text.size()) + " bytes";
        if (text.size() > shown) t += ", the last " + std::to_string(shown);
        // For example, 5000 bytes of output give "5000 bytes, the last 2000: [" followed by its
        // final 2000 characters.
        return t + ": [" + text.substr(text.size() > shown ? text.size() - shown : 0) + "]";
    };
    std::string r = "the child: " + ending() + "; its output, " + tail(outText);
    if (!errText.empty()) r += "; its error output, " + tail(errText);
    return r;
}

::testing::AssertionResult ChildProcess::pumpUntil(const std::function<bool()>& done, int timeoutMs) {
    const long long deadline = nowMs() + timeoutMs;
    // After the child's end, what it wrote is still read; a process it left
    // behind holding the output open is waited for no longer than this.
    long long lastOutput = -1;
    for (;;) {
        if (done()) return ::testing::AssertionSuccess();
        if (ended()) {
            // The one-second grace period starts when the end is first seen.
            if (lastOutput < 0) lastOutput = nowMs() + 1000;
            if (outputEnded() || nowMs() >= lastOutput) {
                if (done()) return ::testing::AssertionSuccess();
                return ::testing::AssertionFailure() << "it ended first; " << report();
            }
        }
        const long long left = deadline - nowMs();
        if (left <= 0) {
            if (done()) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "not within " << timeoutMs << " ms; " << report();
        }
        // Pumping at most 20 ms at a time means done() and the child's end are checked often, and
        // less than that when the deadline is nearer.
        pump(static_cast<int>(std::min(left, 20LL)));
    }
}

int ChildProcess::waitExit(int timeoutMs) {
    // Returns -1 for a child that was never started.
    if (pid <= 0 && !reaped) return -1;
    const long long deadline = nowMs() + timeoutMs;
    while (!ended()) {
        if (nowMs() >= deadline) {
            int status = 0;
            rusage usage{};
            ::kill(pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            pid = -1;
            reaped = true;
            killed = true;
            cpuAtExit = seconds(usage.ru_utime) + seconds(usage.ru_stime);
            break;
        }
        // Reading on: a full pipe or terminal would block the child's last writes.
        pump(20);
    }
    // What it wrote before its end is still on the way.
    pumpUntil([this] { return outputEnded(); }, 1000);
    // A killed child reports -1; otherwise the status recorded by ended.
    return killed ? -1 : endStatus;
}

double ChildProcess::cpuSeconds() const {
    if (pid <= 0) return cpuAtExit;
    // While the child runs, its times come from /proc, in clock ticks.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses and may hold
    // blanks: the state is the third field, user and system time the 14th and 15th.
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string field;
    // The text after ')' begins with field 3, the state. The empty loop skips fields 3 through 13,
    // so the next two reads are fields 14 and 15.
    for (int i = 3; i < 14 && fields >> field; ++i) {
    }
    long long user = 0, system = 0;
    fields >> user >> system;
    // Ticks are divided by the ticks per second; for example, 250 ticks at 100 per second make 2.5
    // s.
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace dral_test

// The one way the tests start a program: in a directory, its standard streams on
// pipes or on a pseudo-terminal. Input is written and output read without
// blocking while the test waits, so neither side ever stalls on a full pipe.
#pragma once
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include <gtest/gtest.h>

namespace dral_test {

class ChildProcess {
public:
    enum class Streams {
        Pipes,         // standard input, output and error each on a pipe of its own
        MergedOutput,  // standard error joins standard output on one pipe
        Terminal,      // all three on a pseudo-terminal that is the controlling terminal
        TerminalNotControlling,  // the same in a session without a controlling terminal
    };

    ChildProcess() = default;
    // A child still running is killed.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The child started next runs as this user and group (a root test may start
    // it as nobody, where the kernel refuses it what it grants root).
    void runAs(uid_t uid, gid_t gid) {
        asUid = uid;
        asGid = gid;
        switchUser = true;
    }

    // Starts binary with args in dir. A memoryLimitKb above 0 limits the child's
    // address space (as "ulimit -v" does).
    bool start(const std::string& binary, const std::vector<std::string>& args, const std::string& dir,
               Streams streams, long memoryLimitKb = 0);

    // Queues text for the child's input; it is written as the child reads, and
    // dropped once the child has closed its end.
    void write(const std::string& text);
    // Ends the child's input (a pipe) once everything queued is written.
    void closeInput();
    void signal(int sig);

    // Writes queued input and reads what has arrived, waiting at most waitMs for
    // either to be possible.
    void pump(int waitMs);
    // Pumps until done() holds, timeoutMs has passed, or the child has ended and
    // its output is read: then nothing more can come. done()'s last answer; a
    // failure tells how the child ended (ending()) and what it wrote.
    ::testing::AssertionResult pumpUntil(const std::function<bool()>& done, int timeoutMs);
    // Waits for the end, pumping on; the wait status (as waitpid gives it), or -1
    // when it did not end within timeoutMs (it is then killed).
    int waitExit(int timeoutMs);

    bool running() const { return pid > 0; }
    // Takes the child's end when it has come: false while it runs.
    bool ended();
    // How the child ended ("exit code 3", "signal 9 (Killed)"), or that it runs.
    std::string ending() const;
    // For a failed wait: ending() and the end of what the child wrote.
    std::string report() const;
    // No more output will come: every output stream is at its end.
    bool outputEnded() const { return outFd < 0 && errFd < 0; }
    // Standard output (with standard error when merged, or the terminal's output).
    const std::string& out() const { return outText; }
    // Standard error, when it has a pipe of its own.
    const std::string& err() const { return errText; }
    // The terminal's descriptor (Terminal only; -1 otherwise), for its modes.
    int terminal() const { return terminalFd; }
    // User and system time the child has used so far, in seconds; after its end, the
    // whole of it. The time it took is no measure on a loaded machine; this is.
    double cpuSeconds() const;

private:
    void readFrom(int& fd, std::string& text);
    void writePending();

    pid_t pid = -1;
    bool reaped = false;
    bool killed = false;  // at a deadline of waitExit
    int endStatus = 0;
    int inFd = -1;
    int outFd = -1;
    int errFd = -1;
    int terminalFd = -1;
    bool closeWhenWritten = false;
    std::string pending;
    std::string outText;
    std::string errText;
    double cpuAtExit = 0;
    bool switchUser = false;
    uid_t asUid = 0;
    gid_t asGid = 0;
};

// How long a test waits for a child's answer or end before it counts it as hung.
// The bound catches a hang, it does not time the work: it is far above any run's
// CPU time even on a machine with every core busy, and below ctest's 600 s per test.
constexpr int kHangBoundMs = 540000;

// Milliseconds of a steady clock, for deadlines.
long long nowMs();
// Checks done() every few milliseconds until it holds or timeoutMs has passed;
// done()'s last answer. For what another process does: a file it writes, say.
bool waitUntil(const std::function<bool()>& done, int timeoutMs);

}  // namespace dral_test

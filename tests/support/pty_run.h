// Runs the real dral binary on a pseudo-terminal, as a person at a console runs it.
#pragma once
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "support/child_process.h"

class PtyDral {
public:
    // Starts the binary in dir with the terminal as its standard input and output,
    // as its controlling terminal or (controlling false) in a session without one.
    // As nobody (uid 65534, when this runs as root) it is refused what the kernel
    // grants root alone; dir is then opened to it for the log. Nobody must reach
    // both (dral_test::NobodyPlace).
    bool start(const std::string& binary, const std::string& dir, bool asNobody = false, bool controlling = true) {
        if (asNobody) {
            if (::chmod(dir.c_str(), 0777) != 0) return false;
            if (::geteuid() == 0) child.runAs(65534, 65534);
        }
        return child.start(binary, {}, dir,
                           controlling ? dral_test::ChildProcess::Streams::Terminal
                                       : dral_test::ChildProcess::Streams::TerminalNotControlling);
    }
    // Types text as it is: no line feed is added.
    void type(const std::string& text) { child.write(text); }
    void signal(int sig) { child.signal(sig); }

    // Reads until text has appeared after position from of the output; a failure
    // tells how the engine ended, when it did.
    ::testing::AssertionResult waitFor(const std::string& text, int timeoutMs, std::size_t from = 0) {
        return child.pumpUntil([&] { return child.out().find(text, from) != std::string::npos; }, timeoutMs);
    }
    // Reads until the terminal is (lineMode true) or is not in line mode.
    ::testing::AssertionResult waitLineMode(bool want, int timeoutMs) {
        return child.pumpUntil([&] { return lineMode() == want; }, timeoutMs);
    }
    bool lineMode() const {
        termios t;
        // Both ends of a pseudo-terminal share one mode.
        if (::tcgetattr(child.terminal(), &t) != 0) return false;
        return (t.c_lflag & ICANON) != 0;
    }

    // Waits for the end, reading on; the wait status, or -1 when it did not end in
    // time (it is then killed).
    int waitExit(int timeoutMs) { return child.waitExit(timeoutMs); }

    const std::string& output() const { return child.out(); }
    // The terminal's descriptor, for its modes and special keys.
    int terminal() const { return child.terminal(); }

private:
    dral_test::ChildProcess child;
};

/*
 * Reads a child's merged output line by line for a test that acts as a chess interface. readLine
 * hands out lines from child.out() starting at consumed, and waitFor and drain loop over it. Each
 * line handed out is also kept in lines, which count searches. XbScratch gives each instance its
 * own folder, numbered within the process, and removes it on destruction.
 */
#include "support/xboard_pipe.h"

#include <sys/wait.h>

#include "support/dral_run.h"

using dral_test::nowMs;

bool XBoardPipe::readLine(std::string& line, int timeoutMs) {
    const std::string& out = child.out();
    // Pumping stops at a full line or at the end of output, whichever comes first.
    child.pumpUntil([&] { return out.find('\n', consumed) != std::string::npos || child.outputEnded(); },
                    timeoutMs);
    const std::size_t nl = out.find('\n', consumed);
    if (nl != std::string::npos) {
        line = out.substr(consumed, nl - consumed);
        consumed = nl + 1;
    } else if (child.outputEnded() && consumed < out.size()) {
        line = out.substr(consumed);
        consumed = out.size();
    } else {
        return false;
    }
    lines.push_back(line);
    return true;
}

::testing::AssertionResult XBoardPipe::waitFor(const std::string& prefix, int timeoutMs, std::string* found) {
    const long long deadline = nowMs() + timeoutMs;
    std::string line;
    for (;;) {
        // left is computed anew each round, so timeoutMs bounds the whole wait, not each line.
        const long long left = deadline - nowMs();
        if (left <= 0 || !readLine(line, static_cast<int>(left))) {
            // At the end of its output the child's end is near: taken for the report.
            const long long rest = deadline - nowMs();
            if (child.outputEnded() && rest > 0) child.pumpUntil([&] { return child.ended(); }, static_cast<int>(rest));
            return ::testing::AssertionFailure() << "no line beginning \"" << prefix << "\": " << child.report();
        }
        // Tests only the start of the line; an empty prefix matches any line.
        if (line.compare(0, prefix.size(), prefix) == 0) {
            if (found) *found = line;
            return ::testing::AssertionSuccess();
        }
    }
}

void XBoardPipe::drain(int quietMs, int timeoutMs) {
    const long long deadline = nowMs() + timeoutMs;
    std::string line;
    // Stops at the first quietMs in which no full line arrives.
    while (nowMs() < deadline && readLine(line, quietMs)) {
    }
}

int XBoardPipe::count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& l : lines)
        if (l.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
}

int XBoardPipe::waitExit(int timeoutMs) {
    const int status = child.waitExit(timeoutMs);
    if (status == -1) return -1;
    // Example: a child killed by SIGKILL (9) gives 137, as shells report it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

XbScratch::XbScratch() {
    // made counts across instances in this process, so two that are alive at once get different
    // folders.
    static int made = 0;
    dir = dral_test::makeScratchDir("xboard-" + std::to_string(++made));
}

XbScratch::~XbScratch() { dral_test::removeTree(dir); }

std::string XbScratch::read(const std::string& name) const { return dral_test::readFile(file(name)); }

void XbScratch::write(const std::string& name, const std::string& text) const {
    dral_test::writeFile(file(name), text);
}

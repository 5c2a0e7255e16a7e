// Drives a child process through its standard input and output, the way a chess
// interface does: send lines, read answer lines with timeouts.
#pragma once
#include <string>
#include <vector>

#include "support/child_process.h"

class XBoardPipe {
public:
    // Starts binary with args in workDir; standard error joins standard output.
    bool start(const std::string& binary, const std::vector<std::string>& args, const std::string& workDir) {
        return child.start(binary, args, workDir, dral_test::ChildProcess::Streams::MergedOutput);
    }
    // Writes the line and a line feed.
    void send(const std::string& line) { child.write(line + "\n"); }
    // Writes the text as it is.
    void sendRaw(const std::string& text) { child.write(text); }
    // Ends the child's input.
    void closeInput() { child.closeInput(); }
    // Sends a signal to the child.
    void signal(int sig) { child.signal(sig); }

    // The next output line, or false when none arrives within timeoutMs (or at EOF).
    bool readLine(std::string& line, int timeoutMs);
    // Reads until a line starts with prefix; every line read is kept in seen(). A
    // failure tells how the child ended, when it did.
    ::testing::AssertionResult waitFor(const std::string& prefix, int timeoutMs, std::string* found = nullptr);
    // Reads whatever arrives until nothing comes for quietMs (or timeoutMs passes).
    void drain(int quietMs, int timeoutMs);
    // Lines read since the last clearSeen().
    const std::vector<std::string>& seen() const { return lines; }
    void clearSeen() { lines.clear(); }
    int count(const std::string& prefix) const;

    // Waits for the child to end; the exit code (128 + the signal for a signal), or
    // -1 when it did not end in time (the child is then killed).
    int waitExit(int timeoutMs);
    const dral_test::ChildProcess& process() const { return child; }
    // Takes the child's end when it has come: false while it runs.
    bool ended() { return child.ended(); }

private:
    dral_test::ChildProcess child;
    std::size_t consumed = 0;  // of child.out(): what readLine has handed out
    std::vector<std::string> lines;
};

// A fresh scratch directory holding the endgame table the engine needs at start-up.
// Removed with its contents by the destructor.
class XbScratch {
public:
    XbScratch();
    ~XbScratch();
    XbScratch(const XbScratch&) = delete;
    XbScratch& operator=(const XbScratch&) = delete;
    const std::string& path() const { return dir; }
    std::string file(const std::string& name) const { return dir + "/" + name; }
    std::string read(const std::string& name) const;
    void write(const std::string& name, const std::string& text) const;

private:
    std::string dir;
};

// Drives a child process through its standard input and output, the way a chess
// interface does: send lines, read answer lines with timeouts.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

class XBoardPipe {
public:
    XBoardPipe() = default;
    ~XBoardPipe();
    XBoardPipe(const XBoardPipe&) = delete;
    XBoardPipe& operator=(const XBoardPipe&) = delete;

    // Starts binary with args in workDir; standard error joins standard output.
    bool start(const std::string& binary, const std::vector<std::string>& args, const std::string& workDir);
    // Writes the line and a line feed.
    void send(const std::string& line);
    // Writes the text as it is.
    void sendRaw(const std::string& text);
    // Ends the child's input.
    void closeInput();
    // Sends a signal to the child.
    void signal(int sig);

    // The next output line, or false when none arrives within timeoutMs (or at EOF).
    bool readLine(std::string& line, int timeoutMs);
    // Reads until a line starts with prefix; every line read is kept in seen().
    bool waitFor(const std::string& prefix, int timeoutMs, std::string* found = nullptr);
    // Reads whatever arrives until nothing comes for quietMs (or timeoutMs passes).
    void drain(int quietMs, int timeoutMs);
    // Lines read since the last clearSeen().
    const std::vector<std::string>& seen() const { return lines; }
    void clearSeen() { lines.clear(); }
    int count(const std::string& prefix) const;

    // Waits for the child to end; the exit code, or -1 when it did not end in time
    // (the child is then killed).
    int waitExit(int timeoutMs);
    bool eof() const { return atEof; }

private:
    pid_t pid = -1;
    int toChild = -1;
    int fromChild = -1;
    std::string buffer;
    bool atEof = false;
    std::vector<std::string> lines;
};

// A fresh scratch directory holding the endgame table the engine needs at start-up.
// Removed with its contents by the destructor.
class XbScratch {
public:
    XbScratch();
    ~XbScratch();
    const std::string& path() const { return dir; }
    std::string file(const std::string& name) const { return dir + "/" + name; }
    std::string read(const std::string& name) const;
    void write(const std::string& name, const std::string& text) const;

private:
    std::string dir;
};

// Runs the real dral binary on a pseudo-terminal, as a person at a console runs it.
#pragma once
#include <string>
#include <sys/types.h>

class PtyDral {
public:
    PtyDral() = default;
    ~PtyDral();
    PtyDral(const PtyDral&) = delete;
    PtyDral& operator=(const PtyDral&) = delete;

    // Starts the binary in dir with the terminal as its standard input and output.
    bool start(const std::string& binary, const std::string& dir);
    // Types text as it is: no line feed is added.
    void type(const std::string& text);
    void signal(int sig);

    // Reads until text has appeared after position from of the output.
    bool waitFor(const std::string& text, int timeoutMs, std::size_t from = 0);
    // Reads until the terminal is (lineMode true) or is not in line mode.
    bool waitLineMode(bool lineMode, int timeoutMs);
    bool lineMode() const;

    // Waits for the end, reading on; the wait status, or -1 when it did not end in
    // time (it is then killed).
    int waitExit(int timeoutMs);

    const std::string& output() const { return out; }

private:
    // Reads what is there within waitMs; false at the end of the output.
    bool readSome(int waitMs);

    pid_t pid = -1;
    int master = -1;
    std::string out;
};

// One reader of standard input for every front end: it reads descriptor 0 itself,
// so nothing hides in a stdio or iostream buffer and read-ahead counts as pending.
#pragma once
#include <string>

namespace input {

// Reads one line (line feed consumed, trailing CR stripped, cut at its first NUL).
// Of a longer line the first maxLen characters are kept and the rest of that line
// is skipped. Returns false at end of input (or a read error) when nothing was read.
// Keys kept from a KeyMode, which the terminal did not echo, are shown first, after
// whatever prompt was written, as the terminal would have echoed them: each whole
// line as it is read, then the start of a line.
bool readLine(std::string& line, std::size_t maxLen);

// Protocol-mode test: bytes read ahead or waiting on descriptor 0, end of input
// or an error all count as pending. Never consumes anything.
bool pending();

// Console-mode test, like a key press: only when standard input is a terminal
// and input waits. A pipe or a file never "presses a key". While a KeyMode is
// active the keys are taken into the reader's buffer, so the next readLine still
// gets them; an end-of-file key at the start of a line ends the input there.
bool keyPressed();

// No more input can come: the reader met the end, a pipe's writer is gone,
// descriptor 0 is a regular file (whether read or not), or it is broken. Lines
// already waiting do not matter. Never consumes anything.
bool inputEnded();

// While one is alive, a terminal on standard input delivers every key at once
// (line mode and echo off; the signal keys stay), so a single key press reaches
// keyPressed. The old mode comes back when it ends, at exit and on a signal that
// ends or stops the process. When it ends, the kept keys of an unfinished line go
// back into the terminal's input, so they can be erased as if typed after the next
// prompt; where the terminal refuses that, they stay in the reader's buffer. Does
// nothing when standard input is no terminal.
class KeyMode {
public:
    explicit KeyMode(bool wanted);
    ~KeyMode();
    KeyMode(const KeyMode&) = delete;
    KeyMode& operator=(const KeyMode&) = delete;

private:
    bool on = false;
};

}  // namespace input

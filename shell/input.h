// One reader of standard input for every front end: it reads descriptor 0 itself,
// so nothing hides in a stdio or iostream buffer and read-ahead counts as pending.
#pragma once
#include <string>

namespace input {

// Keys kept from a KeyMode, which the terminal did not echo, are shown by the
// readers below as they are read, after whatever prompt was written, as the
// terminal would have echoed them. When a reader comes to the kept keys of an
// unfinished line, it shows them and reads the rest of that line with the
// terminal's own line editing done here (its erase, kill, word-erase and
// end-of-file keys, and its echo flags), the terminal out of line mode: the
// terminal never had those keys, so it could not edit them itself. It stays out
// of line mode from the end of the KeyMode until that line is read, so a key
// typed meanwhile reads the same as one typed after the prompt. The
// end-of-file key ends the input at the start of a line and elsewhere ends the
// line's text there, as in line mode. A tab is erased back to a tab stop counted
// from the column the line began in, where the prompt ended. The signal keys
// (with ISIG) are done here too: unless NOFLSH they drop the kept keys not yet
// read, or the unfinished line, whether a signal is raised or not; they are
// echoed and signal the terminal's foreground group, if it has one.

// Reads one line (line feed consumed, trailing CR stripped, cut at its first NUL).
// Of a longer line the first maxLen characters are kept and the rest of that line
// is skipped. Returns false at end of input (or a read error) when nothing was read.
bool readLine(std::string& line, std::size_t maxLen);

// Reads at most maxLen characters of a line (cut at a NUL as readLine). When the
// line feed follows them it is consumed (a CR before it stripped); otherwise the
// rest of the line stays in the input for the next read. False at end of input
// when nothing was read.
bool readLineStart(std::string& text, std::size_t maxLen);

// Reads one word: blanks and line ends before it are skipped, the word is taken
// up to the next blank (its first maxLen characters kept), and that one blank is
// consumed with it; the rest of its line stays in the input. False when the
// input ends before a word begins.
bool readWord(std::string& word, std::size_t maxLen);

// Protocol-mode test: bytes read ahead or waiting on descriptor 0, end of input
// or an error all count as pending. Never consumes anything.
bool pending();

// Console-mode test, like a key press: only when standard input is a terminal
// and input waits. A pipe or a file never "presses a key". While a KeyMode is
// active the keys are taken into the reader's buffer with the terminal's line
// editing applied (an erase never reaches back past a finished line or before
// the keys taken), so the next read still gets them; the end-of-file key at the
// start of a line ends the input there.
bool keyPressed();

// No more input can come: the reader met the end, a pipe's writer is gone,
// descriptor 0 is a regular file (whether read or not), or it is broken. Lines
// already waiting do not matter. Never consumes anything.
bool inputEnded();

// While one is alive, a terminal on standard input delivers every key at once
// (line mode, echo and signal keys off; the readers do the signal keys' work),
// so a single key press reaches keyPressed; signal keys alone press none. The old
// mode comes back when it ends (where the keys kept end in an unfinished line,
// once that line is read), at exit and on a signal that ends or stops the
// process. Keys typed meanwhile stay in the reader's buffer as
// kept keys. Does nothing when standard input is no terminal.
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

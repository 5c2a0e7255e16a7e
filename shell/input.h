// One reader of standard input for every front end: it reads descriptor 0 itself,
// so nothing hides in a stdio or iostream buffer and read-ahead counts as pending.
#pragma once
#include <string>

namespace input {

// Reads one line (line feed consumed, trailing CR stripped). Of a longer line the
// first maxLen characters are returned and the rest of that line is skipped.
// Returns false at end of input (or a read error) when nothing was read.
bool readLine(std::string& line, std::size_t maxLen);

// Protocol-mode test: bytes read ahead or waiting on descriptor 0, end of input
// or an error all count as pending. Never consumes anything.
bool pending();

// Console-mode test, like a key press: only when standard input is a terminal
// and input waits. A pipe or a file never "presses a key".
bool keyPressed();

}  // namespace input

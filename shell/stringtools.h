// Small string helpers shared by the command parsers, and a line reader for text files.
#pragma once
#include <cstddef>
#include <iosfwd>
#include <string>

// Removes blanks and tabs at both ends.
std::string trim(const std::string& s);
// word = text before the first blank or tab, rest = trim of what follows it.
void splitCommandLine(const std::string& line, std::string& word, std::string& rest);
// Decimal reading like atol: leading white space, optional sign, digits; 0 without
// digits. Read in 64 bits and saturated to the int range.
int readInt(const std::string& s);
// A 64-bit value saturated to the int range.
int clampInt(long long v);
// The same saturated reading, in 64 bits (for callers that need the wider range).
long long readLong(const std::string& s);
// Removes one trailing carriage return (CRLF line ends).
void stripCR(std::string& s);
// Reads one line, line feed consumed and a trailing CR stripped. Of a line longer
// than maxLen the first maxLen characters are kept, the rest is skipped and tooLong
// is set. False at the end of the file when nothing was read.
bool readFileLine(std::istream& in, std::string& line, std::size_t maxLen, bool& tooLong);
// The same for a reader that wants nothing after this line: a longer line is read
// no further than the character after its first maxLen, so a huge file costs nothing.
bool readLineAtMost(std::istream& in, std::string& line, std::size_t maxLen, bool& tooLong);

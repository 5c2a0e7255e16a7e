// Settings from "dral.ini" and the run-time switches.
#pragma once
#include <string>

class GlobalGameOptions {
public:
    // Built on the first call, which reads "dral.ini" and echoes every value.
    static GlobalGameOptions* getHandle();

    std::string fenDirectory;  // directory values are prefixes put before file names
    std::string bookDirectory;
    std::string epdDirectory;
    std::string pgnDirectory;
    int hashSize;      // bytes
    int pawnHashSize;  // bytes
    bool useBook;
    std::string standardBookName;
    int xboardMode;  // 0 console, 1 protocol
    bool logging;
    bool ponder;
    bool post;
    bool resign;
    bool loadKEDB;

    GlobalGameOptions(const GlobalGameOptions&) = delete;
    GlobalGameOptions& operator=(const GlobalGameOptions&) = delete;

    // Reads the named file (the process-wide object reads "dral.ini"); public for tests.
    explicit GlobalGameOptions(const std::string& iniName);
    ~GlobalGameOptions();
};

// "1.5M" and the like to bytes, rounded half to even; -1 when the result is negative
// or does not fit an int (both are illegal sizes).
int parseMegabytes(const std::string& text);
// A configured size: megabytes with "M"/"m", else a plain integer; false when illegal.
bool parseSize(const std::string& text, int& bytes);

/*
 * Holds the process-wide settings: getHandle builds one GlobalGameOptions on first use from
 * dral.ini and registers an exit handler that deletes it. The constructor starts from built-in
 * defaults, lets each key that readVal finds override its field, and echoes every resulting value
 * to standard output. Size keys go through parseSize, which hands megabyte text to parseMegabytes
 * and rejects negative or oversized results.
 */
#include "shell/options.h"

#include <cfenv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "board/board.h"
#include "shell/inifile.h"
#include "shell/stringtools.h"

namespace {

GlobalGameOptions* instance = nullptr;

void exitGlobalGameOptions() {
    delete instance;
    instance = nullptr;
}

// Only these three spellings switch on; any other value, "true" and "1" included, switches off.
bool onSwitch(const std::string& v) { return v == "on" || v == "ON" || v == "On"; }

}  // namespace

// The last character, the unit letter, is dropped unseen. readInt gets the integer part, and the
// digits after a dot form the fraction, stopping at the first non-digit. Example: "1.5M" gives 1 +
// 0.5, times 1048576, which is 1572864 bytes.
int parseMegabytes(const std::string& text) {
    std::string rest = text.substr(0, text.empty() ? 0 : text.size() - 1);
    std::string intPart = rest;
    double fraction = 0.0;
    std::size_t dot = rest.find('.');
    if (dot != std::string::npos) {
        intPart = rest.substr(0, dot);
        std::string digits;
        for (std::size_t i = dot + 1; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i) digits += rest[i];
        if (!digits.empty()) fraction = std::strtod(("0." + digits).c_str(), nullptr);
    }
    double bytes = (static_cast<double>(readInt(intPart)) + fraction) * 1024.0 * 1024.0;
    // Nearest mode makes nearbyint round halves to even; this changes the floating-point rounding
    // mode for the rest of the run too.
    std::fesetround(FE_TONEAREST);
    double rounded = std::nearbyint(bytes);
    if (rounded < 0 || rounded > static_cast<double>(INT_MAX)) return -1;
    return static_cast<int>(rounded);
}

// Writes bytes only on success, so the caller's default survives an illegal value.
bool parseSize(const std::string& text, int& bytes) {
    if (text.empty()) return false;
    char last = text.back();
    int v = (last == 'M' || last == 'm') ? parseMegabytes(text) : readInt(text);
    if (v < 0) return false;
    bytes = v;
    return true;
}

GlobalGameOptions* GlobalGameOptions::getHandle() {
    if (!instance) {
        instance = new GlobalGameOptions("dral.ini");
        // Runs only when the object is first built, so the exit cleanup is registered once.
        std::atexit(exitGlobalGameOptions);
    }
    return instance;
}

GlobalGameOptions::GlobalGameOptions(const std::string& iniName)
    : hashSize(static_cast<int>(DEFAULT_HASH_SIZE)),
      pawnHashSize(static_cast<int>(DEFAULT_PAWN_HASH_SIZE)),
      useBook(false),
      standardBookName("std_open.bin"),
      xboardMode(0),
      logging(true),
      ponder(true),
      post(true),
      resign(true),
      loadKEDB(true) {
    std::ostream& out = std::cout;
    out << "Loading data from " << iniName << " ..." << std::endl;
    // A parse failure is reported but not fatal: the lookups still run, and keys not found keep
    // their defaults.
    IniFile ini(iniName);
    if (!ini.parse()) out << "ERROR IN " << iniName << std::endl;

    std::string v;
    if (readVal("Directories.Fen_Directory", v, ini)) fenDirectory = v;
    out << "Directories.Fen_Directory  = " << fenDirectory << std::endl;
    if (readVal("Directories.Pgn_Directory", v, ini)) pgnDirectory = v;
    out << "Directories.Pgn_Directory  = " << pgnDirectory << std::endl;
    if (readVal("Directories.Book_Directory", v, ini)) bookDirectory = v;
    out << "Directories.Book_Directory = " << bookDirectory << std::endl;
    if (readVal("Directories.Epd_Directory", v, ini)) epdDirectory = v;
    out << "Directories.Epd_Directory  = " << epdDirectory << std::endl;
    // Unlike the on/off switches below, only "true" or "1" turns the book on.
    if (readVal("Book.Use_Book", v, ini)) useBook = (v == "true" || v == "1");
    out << "Book.Use_Book              = " << (useBook ? 1 : 0) << std::endl;
    if (readVal("Book.Standard_Book_Name", v, ini)) standardBookName = v;
    out << "Book.Standard_Book_Name    = " << standardBookName << std::endl;
    if (readVal("General.Logging", v, ini)) logging = onSwitch(v);
    out << "General.Logging            = " << (logging ? 1 : 0) << std::endl;
    if (readVal("General.Resign", v, ini)) resign = onSwitch(v);
    out << "General.Resign             = " << (resign ? 1 : 0) << std::endl;
    // parseSize leaves hashSize untouched on failure, so the value echoed next is the default.
    if (readVal("Hash.Size", v, ini) && !parseSize(v, hashSize))
        out << "ILLEGAL VALUE FOR 'Hash.Size' - USING DEFAULT" << std::endl;
    out << "Hash.Size                  = " << hashSize << std::endl;
    if (readVal("PawnHash.Size", v, ini) && !parseSize(v, pawnHashSize))
        out << "ILLEGAL VALUE FOR 'PawnHash.Size' - USING DEFAULT" << std::endl;
    out << "PawnHash.Size              = " << pawnHashSize << std::endl;
}

GlobalGameOptions::~GlobalGameOptions() = default;

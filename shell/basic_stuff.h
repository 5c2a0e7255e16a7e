// Small shared types, clock and file helpers.
#pragma once
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

// Shown in the banner, by "info" and to protocol interfaces.
constexpr const char DRAL_VERSION[] = "0.19 JA";

struct ByteBoard {
    uint8_t color[64];  // 0 empty, 1 Black, 2 White
    uint8_t piece[64];  // 0 none, 1 pawn .. 6 king
    ByteBoard();
    void set(int square, int c, int p) {
        color[square & 0xff & 63] = static_cast<uint8_t>(c);
        piece[square & 0xff & 63] = static_cast<uint8_t>(p);
    }
    int getPiece(int square) const { return piece[square & 63]; }
    int getColor(int square) const { return color[square & 63]; }
};

// Wall clock in milliseconds, low 32 bits; use only differences of two readings.
int time_in_ms();
// Milliseconds from one time_in_ms reading to a later one; the 32-bit clock may wrap.
inline uint32_t msBetween(int start, int end) { return static_cast<uint32_t>(end) - static_cast<uint32_t>(start); }
// Milliseconds since a time_in_ms reading.
inline uint32_t msSince(int start) { return msBetween(start, time_in_ms()); }
// "dd/mm/yyyy" and "hhmmssddmmyyyy" in UTC, each in a static buffer of its own.
const char* dateString();
const char* timeDateString();

// True for an existing regular file (not a directory, FIFO or device): the files
// the engine reads whole must be ones that end.
bool isRegularFile(const std::string& path);
// How a file the engine writes begins: emptied, or kept with the new text after it.
enum class WriteMode { Truncate, Append };

// Whether OutFile may open the path, tested without opening anything, for a command
// that writes several files and must refuse before it empties or creates any. Links
// are followed as the open follows them; what they end on must be a regular file we
// may write, or nothing yet in a folder we may write (the open creates it there). A
// link loop is refused.
bool isWritableAsFile(const std::string& path);

// What a file is, whatever names (links, hard or symbolic, /proc/self/fd) lead to it.
struct FileId {
    unsigned long long dev = 0, ino = 0;
    bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
};
// The file behind a name (links followed) or an open descriptor; false for none.
bool fileIdOfPath(const std::string& path, FileId& id);
bool fileIdOfFd(int fd, FileId& id);

// Whether path and name are one file, whatever links (hard or symbolic) lead to
// either; a name with nothing behind it yet is no file, so never the same.
bool isSameFile(const std::string& path, const std::string& name);
class OutFile;
// The name of a file the engine keeps open for writing (an open OutFile: the log,
// the PGN error log, a result file) that is the file `id`, or "". The OutFiles of
// `except` are passed over: a command's own, or one about to be opened again.
std::string openWrittenFileLike(const FileId& id, const std::vector<const OutFile*>& except = {});
std::string openWrittenFileLike(const std::string& path, const OutFile* except = nullptr);
// Whether the standard stream fd (0-2) is a regular file and the file `id` (or
// path's). A terminal, a pipe or /dev/null is never one: nothing read there ends
// up in it, and nothing written there is kept.
bool isStandardStreamFile(const FileId& id, int fd);
bool isStandardStreamFile(const std::string& path, int fd);

// A file the engine keeps open for reading from one command to the next (the PGN
// file PGNnext reads on, the book in use), by the name it was opened as and the
// descriptor it reads: no writer may write over it.
class ReadHold {
public:
    ReadHold();
    ~ReadHold() { release(); }
    ReadHold(const ReadHold&) = delete;
    ReadHold& operator=(const ReadHold&) = delete;

    // Out of memory, it throws and holds nothing: the caller closes the file.
    void hold(const std::string& path, int descriptor);
    void release();

private:
    std::string name;
    int fd = -1;
    friend std::string heldForReadingLike(const FileId& id);
};
// The name of a file held for reading that is the file `id`, or "".
std::string heldForReadingLike(const FileId& id);

// The one way the engine writes a file: an output stream on it. The path must pass
// isWritableAsFile; a directory, FIFO or device is refused at once, without blocking
// and with nothing changed (a FIFO opened for writing waits for a reader, and a
// device keeps nothing). A refused open leaves the stream failed and closed, and
// writes to a closed stream fail.
class OutFile : public std::ostream {
public:
    OutFile();
    OutFile(const std::string& path, WriteMode mode);
    ~OutFile() override;
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    // Closes a file still open first; false when the new one is refused.
    bool open(const std::string& path, WriteMode mode);
    // As open, but a file to be emptied keeps its text until emptyFile: what a name
    // leads to is known only once it is opened, and is judged before anything is lost.
    bool openKept(const std::string& path, WriteMode mode);
    // Empties the file opened with Truncate (nothing for Append); false on failure.
    bool emptyFile();
    // Closes a file opened with openKept and refused: one that the open made (at
    // its name, or where its links led) is removed again, so nothing is left of it.
    void discard();
    bool is_open() const { return buf.fd >= 0; }
    // The file open, or false when none is.
    bool fileId(FileId& id) const { return is_open() && fileIdOfFd(buf.fd, id); }
    // Writes out what is buffered and closes; the stream fails when a write or the
    // close failed (a full disk shows up here), or when nothing was open.
    void close();

private:
    class FdBuf : public std::streambuf {
    public:
        int fd = -1;
        void attach(int f);
        bool writeOut();

    protected:
        int overflow(int c) override;
        int sync() override;

    private:
        char space[8192];
    };
    FdBuf buf;
    std::string name;  // as opened, for openWrittenFileLike
    WriteMode writeMode = WriteMode::Truncate;
    std::string made;  // the name the open made a file at, or ""
    friend std::string openWrittenFileLike(const FileId& id, const std::vector<const OutFile*>& except);
};

#include "shell/console.h"

#include <cerrno>
#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TeeBuf::TeeBuf(std::streambuf* logBuf) : log(logBuf), logging(false) {}

TeeBuf::~TeeBuf() = default;

int TeeBuf::overflow(int c) {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    if (logging && log) {
        // A failing log write never silences the console.
        log->sputc(static_cast<char>(c));
    }
    return std::cout.rdbuf()->sputc(static_cast<char>(c));
}

int TeeBuf::sync() {
    if (logging && log) log->pubsync();
    return std::cout.rdbuf()->pubsync();
}

namespace {

// Whether the file is the engine's standard input, output or error.
bool isStandardStream(const FileId& id) {
    for (int fd = 0; fd <= 2; ++fd)
        if (isStandardStreamFile(id, fd)) return true;
    return false;
}

}  // namespace

TeeStream::TeeStream(const char* logName) : std::ostream(nullptr), buf(logFile.rdbuf()) {
    rdbuf(&buf);
    // A log over the script being read would be read back without end, and one over
    // the output would write over it: that run has no log, its text stays whole.
    FileId id;
    if (logFile.openKept(logName, WriteMode::Truncate) && logFile.fileId(id) && !isStandardStream(id) &&
        logFile.emptyFile())
        logOpen = true;
    else
        closeLog();
}

void TeeStream::closeLog() {
    if (logFile.is_open()) logFile.close();
    logFile.clear();
    logFile.setstate(std::ios::failbit);
    logOpen = false;
}

TeeStream::~TeeStream() {
    flush();
    logFile.flush();
}

void TeeStream::setLogging(bool on) {
    // A log that could not be created leaves logging off.
    buf.setLogging(on && logOpen);
}

int openNullDevice() {
    const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // A file left at that name would be read as input and written as output.
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads, writes and polls fail on it as on a closed descriptor, and "/" is there
// in every mount namespace and needs no permission.
int openNumberHolder() { return ::open("/", O_PATH | O_CLOEXEC); }

namespace {

// Writes nothing and fails at nothing, as a write to /dev/null.
class DiscardBuf : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

void holdStandardDescriptors(std::initializer_list<DescriptorSource> sources) {
    bool outClosed = false;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == 1) outClosed = true;
        for (const DescriptorSource source : sources) {
            const int held = source();
            if (held < 0) continue;
            if (held != fd) {
                ::dup2(held, fd);
                ::close(held);
            } else {
                ::fcntl(fd, F_SETFD, 0);
            }
            break;
        }
    }
    if (outClosed) {
        // Console output that no one can see is dropped whatever holds descriptor
        // 1, so the copy that goes to the log never fails with it.
        static std::ios_base::Init streamsBuilt;
        // Never destroyed: std::cout may still be flushed through it at exit.
        static DiscardBuf* const discard = new DiscardBuf;
        std::cout.rdbuf(discard);
    }
}

namespace {

// A descriptor 0-2 closed at start would be taken by the first file opened (the
// log on 1 would receive every console line).
struct StandardDescriptors {
    StandardDescriptors() { holdStandardDescriptors({openNullDevice, openNumberHolder}); }
};

}  // namespace

// Static initialisation order inside one program is not fixed across units, so the
// stream is created here with init_priority to be first of all program objects;
// the descriptors are mended just before it (same priority: the order of this unit).
static StandardDescriptors standardDescriptors __attribute__((init_priority(101)));
TeeStream tout __attribute__((init_priority(101)))("dral.log");

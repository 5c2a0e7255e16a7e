#include "shell/console.h"

#include <cerrno>
#include <iostream>

#include <fcntl.h>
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

TeeStream::TeeStream(const char* logName)
    : std::ostream(nullptr), logFile(logName, WriteMode::Truncate), buf(logFile.rdbuf()) {
    rdbuf(&buf);
    logOpen = logFile.is_open();
}

TeeStream::~TeeStream() {
    flush();
    logFile.flush();
}

void TeeStream::setLogging(bool on) {
    // A log that could not be created leaves logging off.
    buf.setLogging(on && logOpen);
}

namespace {

// A descriptor 0-2 closed at start would be taken by the first file opened (the
// log on 1 would receive every console line): each closed one reads and writes
// /dev/null instead, before any file is opened.
struct StandardDescriptors {
    StandardDescriptors() {
        for (int fd = 0; fd <= 2; ++fd) {
            if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
            const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
            if (null < 0) return;
            if (null != fd) {
                ::dup2(null, fd);
                ::close(null);
            } else {
                ::fcntl(fd, F_SETFD, 0);
            }
        }
    }
};

}  // namespace

// Static initialisation order inside one program is not fixed across units, so the
// stream is created here with init_priority to be first of all program objects;
// the descriptors are mended just before it (same priority: the order of this unit).
static StandardDescriptors standardDescriptors __attribute__((init_priority(101)));
TeeStream tout __attribute__((init_priority(101)))("dral.log");

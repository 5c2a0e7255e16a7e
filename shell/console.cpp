#include "shell/console.h"

#include <iostream>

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

// Static initialisation order inside one program is not fixed across units, so the
// stream is created here with init_priority to be first of all program objects.
TeeStream tout __attribute__((init_priority(101)))("dral.log");

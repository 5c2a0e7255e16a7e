#include "shell/input.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace input {

namespace {

char buffer[4096];
std::size_t head = 0;
std::size_t tail = 0;
bool atEnd = false;

// Refills the buffer; false at end of input or on an error.
bool fill() {
    if (atEnd) return false;
    for (;;) {
        ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n > 0) {
            head = 0;
            tail = static_cast<std::size_t>(n);
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        atEnd = true;
        return false;
    }
}

// poll on descriptor 0 without waiting; revents, or POLLERR when poll itself fails.
short pollStdin() {
    struct pollfd p;
    p.fd = 0;
    p.events = POLLIN;
    p.revents = 0;
    int r = ::poll(&p, 1, 0);
    if (r < 0) return POLLERR;
    return r == 0 ? 0 : p.revents;
}

}  // namespace

bool readLine(std::string& line, std::size_t maxLen) {
    line.clear();
    bool gotAny = false;
    for (;;) {
        if (head == tail && !fill()) break;
        gotAny = true;
        char c = buffer[head++];
        if (c == '\n') break;
        if (line.size() < maxLen) line += c;
        // Beyond maxLen the rest of the line is read and dropped.
    }
    if (!gotAny) return false;
    // A CR that fell beyond the cut has already been dropped with the rest.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

bool pending() {
    if (head < tail || atEnd) return true;
    return pollStdin() != 0;
}

bool keyPressed() {
    if (!::isatty(0)) return false;
    if (head < tail) return true;
    return (pollStdin() & POLLIN) != 0;
}

}  // namespace input

#include "shell/input.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace input {

namespace {

char buffer[4096];
std::size_t head = 0;
std::size_t tail = 0;
bool atEnd = false;
// The last bytes of the buffer that came from keys pressed in key mode, which the
// terminal did not echo: they are shown when a line is read.
std::size_t unshown = 0;
// Kept keys of an unfinished line given back to the terminal's input, not yet
// shown: the terminal took them without echo.
std::string givenBack;

// Refills the buffer; false at end of input or on an error.
bool fill() {
    if (atEnd) return false;
    for (;;) {
        ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n > 0) {
            head = 0;
            tail = static_cast<std::size_t>(n);
            unshown = 0;
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        atEnd = true;
        return false;
    }
}

// poll on descriptor 0 without waiting; revents, or POLLERR when poll itself fails.
short pollStdin(short events = POLLIN) {
    struct pollfd p;
    p.fd = 0;
    p.events = events;
    p.revents = 0;
    int r = ::poll(&p, 1, 0);
    if (r < 0) return POLLERR;
    return r == 0 ? 0 : p.revents;
}

// ---- the terminal out of line mode ----

struct termios lineMode;  // as the terminal was
struct termios keyMode;   // line mode off
volatile sig_atomic_t keyModeOn = 0;

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
struct sigaction oldActions[kSignalCount];
bool caught[kSignalCount];

void restoreLineMode() {
    if (keyModeOn) {
        ::tcsetattr(0, TCSANOW, &lineMode);
        keyModeOn = 0;
    }
}

extern "C" void atExitRestore() { restoreLineMode(); }

// Only async-signal-safe calls here.
extern "C" void onSignal(int sig) {
    const int savedErrno = errno;
    ::tcsetattr(0, TCSANOW, &lineMode);
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    struct sigaction mine;
    ::sigaction(sig, &dfl, &mine);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(sig);
    // Back from a stop: the search goes on, so the keys must reach it again.
    ::sigaction(sig, &mine, nullptr);
    if (keyModeOn) ::tcsetattr(0, TCSANOW, &keyMode);
    errno = savedErrno;
}

// Takes what the keys delivered into the buffer. An end-of-file key keeps its
// line-mode meaning: at the start of a line it ends the input, elsewhere it is dropped.
void takeKeys() {
    if (head > 0) {
        std::memmove(buffer, buffer + head, tail - head);
        tail -= head;
        head = 0;
    }
    if (atEnd || tail == sizeof buffer) return;
    char got[sizeof buffer];
    ssize_t n;
    do {
        n = ::read(0, got, sizeof buffer - tail);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        atEnd = true;
        return;
    }
    const std::size_t before = tail;
    const unsigned char eofKey = lineMode.c_cc[VEOF];
    for (ssize_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(got[i]);
        if (eofKey != _POSIX_VDISABLE && c == eofKey) {
            if (tail == 0 || buffer[tail - 1] == '\n') {
                atEnd = true;
                break;
            }
            continue;
        }
        buffer[tail++] = static_cast<char>(c);
    }
    unshown += tail - before;
}

// Writes kept keys as the terminal echoes them: a control key as ^ and a letter.
void echo(const char* keys, std::size_t n) {
    std::string shown;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(keys[i]);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) {
            shown += '^';
            shown += static_cast<char>(c ^ 0x40);
        } else {
            shown += static_cast<char>(c);
        }
    }
    std::cout.write(shown.data(), static_cast<std::streamsize>(shown.size()));
    std::cout.flush();
}

// Shows the first of the kept lines that are still in the buffer, as it is about
// to be read; the rest of an unfinished line when it could not be given back.
void showKept() {
    const std::size_t from = tail - unshown;
    const void* end = std::memchr(buffer + from, '\n', unshown);
    const std::size_t n =
        end ? static_cast<std::size_t>(static_cast<const char*>(end) - (buffer + from)) + 1 : unshown;
    echo(buffer + from, n);
    unshown -= n;
}

// Gives the kept keys of an unfinished line back to the terminal, which must be in
// line mode without echo: there they come after the kept lines, before anything
// typed later, and they can be erased like typed text. The next prompt shows them.
// Where the terminal refuses, they stay in the buffer.
void giveBack() {
    if (atEnd || unshown == 0) return;
    std::size_t from = tail;
    while (from > tail - unshown && buffer[from - 1] != '\n') --from;
    if (from == tail) return;
#ifdef TIOCSTI
    std::size_t given = from;
    while (given < tail && ::ioctl(0, TIOCSTI, buffer + given) == 0) ++given;
    if (given == from) return;
    // Were the terminal to refuse a later key, that key is neither shown nor read.
    givenBack.assign(buffer + from, given - from);
    unshown -= tail - from;
    tail = from;
#endif
}

}  // namespace

bool readLine(std::string& line, std::size_t maxLen) {
    line.clear();
    if (unshown > 0) {
        showKept();
    } else if (!givenBack.empty() && head == tail) {
        echo(givenBack.data(), givenBack.size());
        givenBack.clear();
    }
    bool gotAny = false;
    bool cut = false;
    for (;;) {
        if (head == tail && !fill()) break;
        gotAny = true;
        char c = buffer[head++];
        if (c == '\n') break;
        // Beyond maxLen, and after a NUL, the rest of the line is read and dropped.
        if (c == '\0') cut = true;
        if (!cut && line.size() < maxLen) line += c;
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
    if (head < tail || atEnd) return true;
    const short r = pollStdin();
    if (r == 0) return false;
    if (keyModeOn && (r & POLLIN)) takeKeys();
    return true;
}

bool inputEnded() {
    if (atEnd) return true;
    struct stat st;
    if (::fstat(0, &st) != 0) return true;
    // A file holds all it will ever hold, as a pipe whose writer is gone does;
    // its lines still to be read are no more than that pipe's waiting lines.
    if (S_ISREG(st.st_mode)) return true;
    return (pollStdin(POLLIN | POLLRDHUP) & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0;
}

KeyMode::KeyMode(bool wanted) {
    if (!wanted || keyModeOn || !::isatty(0) || ::tcgetattr(0, &lineMode) != 0) return;
    static bool atExitSet = false;
    if (!atExitSet) {
        std::atexit(atExitRestore);
        atExitSet = true;
    }
    keyMode = lineMode;
    // No echo: a key shows after the next prompt, not amid the search's output.
    keyMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keyMode.c_cc[VMIN] = 1;
    keyMode.c_cc[VTIME] = 0;
    for (int i = 0; i < kSignalCount; ++i) {
        caught[i] = false;
        if (::sigaction(kSignals[i], nullptr, &oldActions[i]) != 0) continue;
        // An ignored signal stays ignored (nohup, a job started in the background).
        if ((oldActions[i].sa_flags & SA_SIGINFO) || oldActions[i].sa_handler != SIG_DFL) continue;
        struct sigaction act;
        std::memset(&act, 0, sizeof act);
        act.sa_handler = onSignal;
        sigemptyset(&act.sa_mask);
        act.sa_flags = SA_RESTART;
        caught[i] = ::sigaction(kSignals[i], &act, nullptr) == 0;
    }
    keyModeOn = 1;
    if (::tcsetattr(0, TCSANOW, &keyMode) != 0) keyModeOn = 0;
    on = keyModeOn != 0;
    // Keys given back come out of the terminal again, as kept keys.
    if (on) givenBack.clear();
    if (!on) {
        for (int i = 0; i < kSignalCount; ++i)
            if (caught[i]) ::sigaction(kSignals[i], &oldActions[i], nullptr);
    }
}

KeyMode::~KeyMode() {
    if (!on) return;
    // A stop from here on comes back to line mode, not to key mode.
    keyModeOn = 0;
    // Line mode first, echo still off: what came in key mode is then readable as a
    // line of its own, and what comes now waits for its line to end.
    struct termios quiet = lineMode;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    if (::tcsetattr(0, TCSANOW, &quiet) == 0) {
        // Keys typed since the last test go the same way as those the test saw.
        if (pollStdin() & POLLIN) takeKeys();
        giveBack();
    } else if (pollStdin() & POLLIN) {
        takeKeys();
    }
    ::tcsetattr(0, TCSANOW, &lineMode);
    for (int i = 0; i < kSignalCount; ++i)
        if (caught[i]) ::sigaction(kSignals[i], &oldActions[i], nullptr);
}

}  // namespace input

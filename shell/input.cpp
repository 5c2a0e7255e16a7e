#include "shell/input.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <streambuf>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace input {

namespace {

char buffer[4096];
std::size_t head = 0;
std::size_t tail = 0;
bool atEnd = false;
// The last bytes of the buffer that came from keys taken with echo off: they are
// shown as they are read.
std::size_t unshown = 0;
// The last bytes of the buffer that are an unfinished line of such keys: line
// editing still reaches them until the line is finished with the user.
std::size_t openLine = 0;

// Reads what descriptor 0 has, at most size bytes; 0 (and the end met) at end of
// input or on an error.
std::size_t readSome(char* to, std::size_t size) {
    ssize_t n;
    do {
        n = ::read(0, to, size);
    } while (n < 0 && errno == EINTR);
    if (n > 0) return static_cast<std::size_t>(n);
    atEnd = true;
    return 0;
}

// Refills the buffer; false at end of input or on an error.
bool fill() {
    if (atEnd) return false;
    const std::size_t n = readSome(buffer, sizeof buffer);
    if (n == 0) return false;
    head = 0;
    tail = n;
    unshown = 0;
    openLine = 0;
    return true;
}

// Moves what is unread to the front, making room behind it.
void compact() {
    if (head == 0) return;
    std::memmove(buffer, buffer + head, tail - head);
    tail -= head;
    head = 0;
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

struct termios lineMode;  // as the terminal was: its editing keys and its echo
struct termios keyMode;   // line mode and echo off
volatile sig_atomic_t keyModeOn = 0;

const int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
constexpr int SIGNAL_COUNT = sizeof SIGNALS / sizeof SIGNALS[0];
struct sigaction oldActions[SIGNAL_COUNT];
bool caught[SIGNAL_COUNT];

void restoreLineMode() {
    if (keyModeOn) {
        ::tcsetattr(0, TCSANOW, &lineMode);
        keyModeOn = 0;
    }
}

extern "C" void atExitRestore() { restoreLineMode(); }

// Key mode went on past its KeyMode for the kept keys of an unfinished line.
bool held = false;

void restoreHandlers() {
    for (int i = 0; i < SIGNAL_COUNT; ++i)
        if (caught[i]) ::sigaction(SIGNALS[i], &oldActions[i], nullptr);
}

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
    // Back from a stop: the keys must reach this process one by one again.
    ::sigaction(sig, &mine, nullptr);
    if (keyModeOn) ::tcsetattr(0, TCSANOW, &keyMode);
    errno = savedErrno;
}

// ---- line editing of keys the terminal delivers one by one ----

bool isKey(cc_t key, unsigned char c) { return key != _POSIX_VDISABLE && c == key; }
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// ---- the column the terminal's cursor is in ----

// Moves a column over one byte of output, as the terminal's output processing
// counts it.
int advance(int column, unsigned char c) {
    const tcflag_t of = (lineMode.c_oflag & OPOST) ? lineMode.c_oflag : 0;
    if (c == '\n') return (of & (ONLCR | ONLRET)) ? 0 : column;
    if (c == '\r') return (of & OCRNL) && !(of & ONLRET) ? column : 0;
    if (c == '\t') return column + 8 - (column & 7);
    if (c == '\b') return column > 0 ? column - 1 : 0;
    if (isControl(c) || ((lineMode.c_iflag & IUTF8) && (c & 0xC0) == 0x80)) return column;
    return column + 1;
}

// Passes standard output on, counting the column it leaves the cursor in: the
// terminal erases a tab back to a stop counted from where its line began, which
// is where the prompt ended.
class ColumnCount : public std::streambuf {
public:
    std::streambuf* to = nullptr;
    int column = 0;

protected:
    int overflow(int c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        column = advance(column, static_cast<unsigned char>(c));
        return to->sputc(static_cast<char>(c));
    }
    int sync() override { return to->pubsync(); }
};

// Never destroyed: standard output may still be flushed through it at exit.
ColumnCount* const columns = new ColumnCount;

// Counts the columns of standard output while kept keys of an unfinished line
// wait to be shown and edited; a count begun knows no earlier output.
void countColumns(bool on) {
    if ((std::cout.rdbuf() == columns) == on || (on && !std::cout.rdbuf())) return;
    const std::ios_base::iostate state = std::cout.rdstate();
    if (on) {
        columns->to = std::cout.rdbuf();
        columns->column = 0;
        std::cout.rdbuf(columns);
    } else {
        std::cout.rdbuf(columns->to);
    }
    std::cout.clear(state);
}

// The cursor's column once the echo not yet written is out.
int columnAfter(const std::string& unwritten) {
    int column = std::cout.rdbuf() == columns ? columns->column : 0;
    for (const char c : unwritten) column = advance(column, static_cast<unsigned char>(c));
    return column;
}

// Where the unfinished line began on the screen.
int lineColumn = 0;

// Appends the echo of one key as the terminal gives it.
void echoKey(unsigned char c, std::string& out) {
    const tcflag_t lf = lineMode.c_lflag;
    if (c == '\n') {
        if (lf & (ECHO | ECHONL)) out += '\n';
    } else if (!(lf & ECHO)) {
    } else if ((lf & ECHOCTL) && isControl(c) && c != '\t') {
        out += '^';
        out += static_cast<char>(c ^ 0x40);
    } else {
        out += static_cast<char>(c);
    }
}

void writeOut(const std::string& out) {
    if (out.empty()) return;
    std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
    std::cout.flush();
}

// The columns a tab took on the screen: up to the next tab stop after the keys
// before it, counted from the previous tab or from the column the line began in.
int tabColumns(std::size_t at) {
    const bool utf8 = (lineMode.c_iflag & IUTF8) != 0;
    int cols = lineColumn;
    for (std::size_t i = at; i > tail - openLine; --i) {
        const unsigned char c = static_cast<unsigned char>(buffer[i - 1]);
        if (c == '\t') {
            cols -= lineColumn;
            break;
        }
        if (isControl(c))
            cols += (lineMode.c_lflag & ECHOCTL) ? 2 : 0;
        else if (!utf8 || (c & 0xC0) != 0x80)
            ++cols;
    }
    return 8 - (cols & 7);
}

enum class Erase { Char, Word, Line };

// A word's byte as the terminal tells it, by its own Latin-1 table: letters,
// digits and '_'; of a UTF-8 character its first byte decides.
bool isWordByte(unsigned char c) {
    if (c < 0x80) return std::isalnum(c) || c == '_';
    return c >= 0xC0 && c != 0xD7 && c != 0xF7;
}

// Erases from the unfinished line as the terminal does: a character, a word (the
// blanks and signs before it too) or the whole line; never past a finished line.
// With shown the line is on the screen and the erase is echoed.
void erase(Erase what, std::string* shown) {
    if (openLine == 0) return;
    const tcflag_t lf = lineMode.c_lflag;
    const bool echo = shown && (lf & ECHO);
    // Unless each character is erased on the screen, the whole line goes at once,
    // continuation bytes at its start too.
    if (what == Erase::Line && (!(lf & ECHO) || !((lf & ECHOK) && (lf & ECHOKE) && (lf & ECHOE)))) {
        tail -= openLine;
        if (!shown) unshown -= std::min(unshown, openLine);
        openLine = 0;
        if (echo) {
            echoKey(lineMode.c_cc[VKILL], *shown);
            if (lf & ECHOK) *shown += '\n';
        }
        return;
    }
    const bool utf8 = (lineMode.c_iflag & IUTF8) != 0;
    auto continuation = [utf8](unsigned char c) { return utf8 && (c & 0xC0) == 0x80; };
    bool seenWord = false;
    while (openLine > 0) {
        // A UTF-8 character goes whole: its continuation bytes and its first byte.
        std::size_t n = 0;
        unsigned char c;
        do {
            c = static_cast<unsigned char>(buffer[tail - 1 - n]);
            ++n;
        } while (continuation(c) && n < openLine);
        // Continuation bytes that begin the line are no whole character: they stay.
        if (continuation(c)) break;
        if (what == Erase::Word) {
            if (isWordByte(c))
                seenWord = true;
            else if (seenWord)
                break;
        }
        tail -= n;
        openLine -= n;
        if (!shown) unshown -= std::min(unshown, n);
        if (echo) {
            if (what == Erase::Char && !(lf & ECHOE)) {
                echoKey(lineMode.c_cc[VERASE], *shown);
            } else if (c == '\t') {
                shown->append(static_cast<std::size_t>(tabColumns(tail)), '\b');
            } else if (isControl(c) && !(lf & ECHOCTL)) {
                // Shown as itself, it took no column: nothing to take back.
            } else {
                const int cols = isControl(c) ? 2 : 1;
                for (int i = 0; i < cols; ++i) *shown += "\b \b";
            }
        }
        if (what == Erase::Char) break;
    }
}

// The signal a key raises in line mode, or 0.
int signalOf(unsigned char c) {
    const cc_t* cc = lineMode.c_cc;
    if (!(lineMode.c_lflag & ISIG)) return 0;
    if (isKey(cc[VINTR], c)) return SIGINT;
    if (isKey(cc[VQUIT], c)) return SIGQUIT;
    if (isKey(cc[VSUSP], c)) return SIGTSTP;
    return 0;
}

// A signal key does what the terminal does with it: it goes in no line; unless
// NOFLSH all input still unread goes (the keys kept and not yet read, or the
// unfinished line on the screen) whether a signal is raised or not; the key is
// echoed; the foreground group, if there is one, gets the signal.
void signalKey(int sig, unsigned char c, std::string* shown) {
    if (!(lineMode.c_lflag & NOFLSH)) {
        const std::size_t n = shown ? openLine : std::min(unshown, tail - head);
        tail -= n;
        if (!shown) unshown -= n;
        openLine = 0;
    }
    if (shown) {
        echoKey(c, *shown);
        // On the screen before the signal, which may end the process.
        writeOut(*shown);
        shown->clear();
    }
    const pid_t group = ::tcgetpgrp(0);
    if (group > 0) ::kill(-group, sig);
}

// Takes one key into the buffer with the editing of the terminal's line mode.
// With shown the unfinished line is on the screen and the key is echoed there;
// without, it is kept unshown. True when the key ends that line: a line end, or
// the end-of-file key, which at the start of a line ends the input.
bool takeKey(unsigned char c, std::string* shown) {
    const tcflag_t lf = lineMode.c_lflag;
    const cc_t* cc = lineMode.c_cc;
    if (const int sig = signalOf(c)) {
        signalKey(sig, c, shown);
        return false;
    }
    if (lf & ICANON) {
        const bool ext = (lf & IEXTEN) != 0;
        if (isKey(cc[VERASE], c)) return erase(Erase::Char, shown), false;
        if (isKey(cc[VKILL], c)) return erase(Erase::Line, shown), false;
        if (ext && isKey(cc[VWERASE], c)) return erase(Erase::Word, shown), false;
        if (isKey(cc[VEOF], c)) {
            if (openLine == 0) atEnd = true;
            openLine = 0;
            return true;
        }
        if (c == '\n' || isKey(cc[VEOL], c) || (ext && isKey(cc[VEOL2], c))) {
            if (tail == sizeof buffer) return false;
            buffer[tail++] = static_cast<char>(c);
            if (shown)
                echoKey(c, *shown);
            else
                ++unshown;
            openLine = 0;
            return true;
        }
    }
    // One place stays free for the line end, as the terminal's own line keeps one.
    if (tail + 1 >= sizeof buffer) return false;
    if (shown && openLine == 0) lineColumn = columnAfter(*shown);
    buffer[tail++] = static_cast<char>(c);
    if (shown)
        echoKey(c, *shown);
    else
        ++unshown;
    if (lf & ICANON) ++openLine;
    return false;
}

// Takes what the keys delivered into the buffer. False when they were signal
// keys alone, which the terminal never delivers as input.
bool takeKeys() {
    compact();
    if (atEnd || tail == sizeof buffer) return true;
    char got[sizeof buffer];
    const std::size_t n = readSome(got, sizeof buffer - tail);
    bool input = n == 0;
    for (std::size_t i = 0; i < n && !atEnd; ++i) {
        const unsigned char c = static_cast<unsigned char>(got[i]);
        if (!signalOf(c)) input = true;
        takeKey(c, nullptr);
    }
    return input;
}

// Line mode and echo off, with the handlers that give the terminal its mode back
// on a signal. False where standard input is no terminal or keeps its mode.
bool enterKeyMode() {
    if (keyModeOn || !::isatty(0) || ::tcgetattr(0, &lineMode) != 0) return false;
    static bool atExitSet = false;
    if (!atExitSet) {
        std::atexit(atExitRestore);
        atExitSet = true;
    }
    keyMode = lineMode;
    // No echo: a key shows after the next prompt, not amid the search's output.
    // The signal keys come as keys too: the terminal would drop the keys kept
    // here at one, so takeKey does what it does with them.
    keyMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    keyMode.c_cc[VMIN] = 1;
    keyMode.c_cc[VTIME] = 0;
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        caught[i] = false;
        if (::sigaction(SIGNALS[i], nullptr, &oldActions[i]) != 0) continue;
        // An ignored signal stays ignored (nohup, a job started in the background).
        if ((oldActions[i].sa_flags & SA_SIGINFO) || oldActions[i].sa_handler != SIG_DFL) continue;
        struct sigaction act;
        std::memset(&act, 0, sizeof act);
        act.sa_handler = onSignal;
        sigemptyset(&act.sa_mask);
        act.sa_flags = SA_RESTART;
        caught[i] = ::sigaction(SIGNALS[i], &act, nullptr) == 0;
    }
    keyModeOn = 1;
    if (::tcsetattr(0, TCSANOW, &keyMode) == 0) return true;
    keyModeOn = 0;
    restoreHandlers();
    return false;
}

// Back to line mode, unless the kept keys end in an unfinished line: the terminal
// never had its keys, so an erase or a kill typed before that line is read must
// come to this reader, not to the terminal's own editing of an empty line. Key
// mode then goes on (held) until finishKeptLine has read the line.
void leaveKeyMode() {
    if (pollStdin() & POLLIN) takeKeys();
    if (openLine == 0) {
        // A stop from here on comes back to line mode, not to key mode.
        keyModeOn = 0;
        // Line mode first, echo still off: what came meanwhile is then readable at
        // once, and what comes now waits for its line to end.
        struct termios quiet = lineMode;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(0, TCSANOW, &quiet);
        if (pollStdin() & POLLIN) takeKeys();
        if (openLine > 0) {
            keyModeOn = 1;
            ::tcsetattr(0, TCSANOW, &keyMode);
        }
    }
    held = openLine > 0;
    countColumns(held);
    if (held) return;
    ::tcsetattr(0, TCSANOW, &lineMode);
    restoreHandlers();
}

// Shows the kept keys that have been read, as the terminal would have echoed them.
void show() {
    if (unshown == 0 || head <= tail - unshown) return;
    const std::size_t from = tail - unshown;
    std::string out;
    for (std::size_t i = from; i < head; ++i) echoKey(static_cast<unsigned char>(buffer[i]), out);
    unshown -= head - from;
    writeOut(out);
}

// The kept keys of an unfinished line are next: the terminal never had them, so
// it cannot edit them. They go on the screen, and the rest of their line is read
// key by key with the terminal's own editing, done here.
void finishKeptLine() {
    show();
    struct termios now;
    if (atEnd || (!held && (::tcgetattr(0, &now) != 0 || !(now.c_lflag & ICANON) || !enterKeyMode()))) {
        openLine = 0;
        countColumns(false);
        if (held) {
            held = false;
            restoreLineMode();
            restoreHandlers();
        }
        return;
    }
    compact();
    lineColumn = columnAfter("");
    std::string shown;
    for (std::size_t i = tail - openLine; i < tail; ++i) echoKey(static_cast<unsigned char>(buffer[i]), shown);
    unshown = 0;
    writeOut(shown);
    bool ended = false;
    char got[sizeof buffer];
    while (!ended && !atEnd) {
        // The line keeps a place for its end (takeKey), so there is room for one key.
        const std::size_t n = readSome(got, sizeof buffer - tail);
        if (n == 0) break;
        shown.clear();
        // Keys after the line's end are kept as keys, for the lines after it.
        for (std::size_t i = 0; i < n && !atEnd; ++i)
            if (takeKey(static_cast<unsigned char>(got[i]), ended ? nullptr : &shown)) ended = true;
        writeOut(shown);
    }
    leaveKeyMode();
}

// Makes the next byte readable at head; false at the end of input.
bool ready() {
    if (openLine > 0 && head + openLine == tail) finishKeptLine();
    if (head < tail) return true;
    show();
    return fill();
}

bool isBlank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One line's first maxLen characters into text (cut at a NUL, a line-ending CR
// dropped). The rest of a longer line is read and dropped, or with keepRest left
// for the next read. False at the end of input when nothing was read.
bool readLinePart(std::string& text, std::size_t maxLen, bool keepRest) {
    text.clear();
    bool gotAny = false;
    bool cut = false;
    bool ended = false;
    for (std::size_t taken = 0; ready(); ++taken) {
        gotAny = true;
        const char c = buffer[head];
        if (c == '\n') {
            ++head;
            ended = true;
            break;
        }
        if (keepRest && taken == maxLen) break;
        ++head;
        if (c == '\0') cut = true;
        if (!cut && text.size() < maxLen) text += c;
    }
    show();
    if (!gotAny) return false;
    // A CR that fell beyond the cut has already been dropped with the rest; one
    // before the rest that stays is no line end.
    if ((ended || !keepRest) && !text.empty() && text.back() == '\r') text.pop_back();
    return true;
}

}  // namespace

bool readLine(std::string& line, std::size_t maxLen) { return readLinePart(line, maxLen, false); }

bool readLineStart(std::string& text, std::size_t maxLen) { return readLinePart(text, maxLen, true); }

bool readWord(std::string& word, std::size_t maxLen) {
    word.clear();
    bool inWord = false;
    while (ready()) {
        const unsigned char c = static_cast<unsigned char>(buffer[head++]);
        // The blank that ends the word goes with it.
        if (isBlank(c)) {
            if (inWord) break;
            continue;
        }
        inWord = true;
        if (word.size() < maxLen) word += static_cast<char>(c);
    }
    show();
    return inWord;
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
    // Signal keys alone press no key: in line mode they would not be input.
    if (keyModeOn && (r & POLLIN) && !takeKeys() && !(r & ~POLLIN)) return false;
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

KeyMode::KeyMode(bool wanted) { on = wanted && enterKeyMode(); }

KeyMode::~KeyMode() {
    if (on) leaveKeyMode();
}

}  // namespace input

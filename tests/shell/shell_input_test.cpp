// The standard-input layer, run in a child whose descriptor 0 is a pipe.
#include <gtest/gtest.h>

#include <functional>
#include <vector>
#include <iostream>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "shell/input.h"
#include "support/child_process.h"

namespace {

// Runs body in a child reading from a pipe; feed writes to the pipe (and may close it).
// The child's exit status is its number of failed checks.
int inChild(const std::function<void(int writeFd)>& feed, const std::function<int()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[1]);
        ::dup2(fds[0], 0);
        ::_exit(body());
    }
    ::close(fds[0]);
    feed(fds[1]);
    if (fds[1] >= 0) ::close(fds[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void put(int fd, const std::string& s) {
    ssize_t n = ::write(fd, s.data(), s.size());
    (void)n;
}

int expectLine(std::size_t maxLen, const std::string& want) {
    std::string got;
    if (!input::readLine(got, maxLen)) {
        std::cerr << "no line, wanted [" << want << "]\n";
        return 1;
    }
    if (got != want) {
        std::cerr << "got [" << got << "] wanted [" << want << "]\n";
        return 1;
    }
    return 0;
}

// Waits until descriptor 0 shows what the parent did to the pipe: bytes written
// (POLLIN) or its end (POLLHUP). 1 (a failure) when it never does.
int expectPipeShows(short event, const char* what) {
    const bool shown = dral_test::waitUntil(
        [event] {
            pollfd p{0, POLLIN, 0};
            return ::poll(&p, 1, 0) > 0 && (p.revents & event);
        },
        dral_test::kHangBoundMs);
    if (!shown) std::cerr << "the pipe never showed " << what << "\n";
    return shown ? 0 : 1;
}

int expectEnd() {
    std::string got;
    if (input::readLine(got, 79)) {
        std::cerr << "unexpected line [" << got << "]\n";
        return 1;
    }
    return 0;
}

}  // namespace

TEST(InputLayer, LinesCrLfCutsAndEnd) {
    int failures = inChild(
        [](int fd) { put(fd, "new\r\n\n\r\n" + std::string(100, 'x') + "\nm e7e8q\r\n" + std::string(79, 'y') +
                             "\r\n" + std::string("ab\0cd\r\n", 7) + "last"); },
        [] {
            int f = 0;
            f += expectLine(79, "new");
            f += expectLine(79, "");
            f += expectLine(79, "");
            f += expectLine(79, std::string(79, 'x'));  // the rest of the long line is skipped
            f += expectLine(79, "m e7e8q");
            f += expectLine(79, std::string(79, 'y'));  // the CR beyond the cut goes too
            f += expectLine(79, "ab");                   // cut at the NUL
            f += expectLine(79, "last");                 // no line feed at the end
            f += expectEnd();
            f += expectEnd();
            return f;
        });
    EXPECT_EQ(failures, 0);
}

TEST(InputLayer, ShortBufferAnswerSkipsItsRest) {
    int failures = inChild([](int fd) { put(fd, "yes, please go on\nnext\n"); },
                           [] { return expectLine(9, "yes, plea") + expectLine(79, "next") + expectEnd(); });
    EXPECT_EQ(failures, 0);
}

// The pagers' readers leave what follows their answer in the input: the first
// maxLen characters of a line, or one word and the one blank after it.
TEST(InputLayer, AnswerReadersLeaveTheRestOfTheLine) {
    struct Case {
        const char* what;
        std::string input;
        bool word;              // readWord, else readLineStart
        bool got;               // what the reader returns
        std::string answer;
        std::vector<std::string> after;  // the lines readLine then gets, to the end
    };
    const Case cases[] = {
        {"long answer", "n12345678m e2e4\nd\n", false, true, "n12345678", {"m e2e4", "d"}},
        {"nine characters", "123456789\nd\n", false, true, "123456789", {"d"}},
        {"short, CR LF", "y\r\nd\n", false, true, "y", {"d"}},
        {"empty", "\nd\n", false, true, "", {"d"}},
        {"cut at a NUL", std::string("y\0zzzzzzzzz\nd\n", 14), false, true, "y", {"zz", "d"}},
        {"no line feed", "yes", false, true, "yes", {}},
        {"ended", "", false, false, "", {}},
        {"word", "n m e2e4\nd\n", true, true, "n", {"m e2e4", "d"}},
        {"word after blank lines", "\n \t\n  j\nd\n", true, true, "j", {"d"}},
        {"word then a tab", "j\t\tx\n", true, true, "j", {"\tx"}},
        {"word at the end", "  j", true, true, "j", {}},
        {"long word", std::string(100, 'w') + " d\n", true, true, std::string(79, 'w'), {"d"}},
        {"no word", "\n  \n", true, false, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int failures = inChild([&](int fd) { put(fd, c.input); },
                               [&] {
                                   std::string answer;
                                   const bool got = c.word ? input::readWord(answer, 79)
                                                           : input::readLineStart(answer, 9);
                                   int f = 0;
                                   if (got != c.got || answer != c.answer) {
                                       std::cerr << "got " << got << " [" << answer << "]\n";
                                       ++f;
                                   }
                                   for (const std::string& line : c.after) f += expectLine(79, line);
                                   return f + expectEnd();
                               });
        EXPECT_EQ(failures, 0);
    }
}

TEST(InputLayer, PendingCountsReadAheadAndEndButAPipeNeverPressesAKey) {
    int syncPipe[2];
    ASSERT_EQ(::pipe(syncPipe), 0);
    int failures = inChild(
        [&](int fd) {
            ::close(syncPipe[1]);
            char c;
            // Step 1: the child checks that an idle pipe has nothing pending.
            if (::read(syncPipe[0], &c, 1) != 1) return;
            put(fd, "a\nb\n");
            if (::read(syncPipe[0], &c, 1) != 1) return;
            ::close(fd);  // end of input
            ::close(syncPipe[0]);
        },
        [&] {
            ::close(syncPipe[0]);
            int f = 0;
            if (input::pending()) { std::cerr << "pending on an idle pipe\n"; ++f; }
            if (input::inputEnded()) { std::cerr << "an idle pipe ended\n"; ++f; }
            if (::write(syncPipe[1], "1", 1) != 1) return 99;
            f += expectPipeShows(POLLIN, "the bytes written");
            if (!input::pending()) { std::cerr << "waiting bytes not pending\n"; ++f; }
            if (input::keyPressed()) { std::cerr << "a pipe pressed a key\n"; ++f; }
            if (input::inputEnded()) { std::cerr << "waiting bytes ended the input\n"; ++f; }
            f += expectLine(79, "a");
            // "b" now sits in the layer's own buffer: still pending.
            if (!input::pending()) { std::cerr << "read-ahead not pending\n"; ++f; }
            f += expectLine(79, "b");
            if (::write(syncPipe[1], "2", 1) != 1) return 99;
            f += expectPipeShows(POLLHUP, "its end");
            if (!input::pending()) { std::cerr << "end of input not pending\n"; ++f; }
            if (!input::inputEnded()) { std::cerr << "a closed pipe did not end\n"; ++f; }
            if (input::keyPressed()) { std::cerr << "the end pressed a key\n"; ++f; }
            f += expectEnd();
            if (!input::pending()) { std::cerr << "after the end: not pending\n"; ++f; }
            return f;
        });
    EXPECT_EQ(failures, 0);
}

// A file holds all it ever will: it has ended before and after a read, and its
// lines are still read to the last.
TEST(InputLayer, AFileHasEndedWhetherReadOrNot) {
    char path[] = "/tmp/dral-input-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    put(fd, "a\nb\n");
    ::close(fd);
    pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open(path, O_RDONLY);
        if (in < 0 || ::dup2(in, 0) != 0) ::_exit(99);
        int f = 0;
        if (!input::inputEnded()) { std::cerr << "an unread file did not end\n"; ++f; }
        f += expectLine(79, "a");
        if (!input::inputEnded()) { std::cerr << "a file read to its end did not end\n"; ++f; }
        f += expectLine(79, "b") + expectEnd();
        ::_exit(f);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::unlink(path);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}


namespace {

struct TerminalRun {
    std::string output;  // what the terminal shows
    int failures;        // of the child's own steps; -1 when it did not end well
    std::string ending;  // how the child ended
};

// A child on a new pseudo-terminal, as nobody and with the terminal as its
// controlling one or in a session without one, where the kernel takes no key
// back into it. Keys typed in a KeyMode (during) are taken, then the child
// prompts "P> " and reads up to reads lines, writing each as [line], or <end> at
// the end of input. Once the terminal shows the prompt and shown after it, the
// keys after are typed. The keys taken must press a key as pressed says; the
// keys later are typed once those are taken, and taken as the KeyMode ends. With
// ignoreInterrupt the child ignores SIGINT, as one started in the background does.
// The keys between, which end a line, are typed once the KeyMode has ended and
// before the prompt. Every wait ends when the child does.
TerminalRun keptKeys(bool controlling, const std::function<void(termios&)>& setup, const std::string& during,
                     const std::string& shown, const std::string& after, int reads, bool pressed = true,
                     bool ignoreInterrupt = false, const std::string& later = "", const std::string& between = "") {
    TerminalRun run{"", -1, "never started"};
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return run;
    termios mode;
    ::tcgetattr(slave, &mode);
    if (setup) setup(mode);
    ::tcsetattr(slave, TCSANOW, &mode);
    int go[2], left[2];  // the parent's go-ahead; the child's word that its KeyMode has ended
    if (::pipe(go) != 0 || ::pipe(left) != 0) return run;
    std::cout.flush();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(master);
        ::close(go[1]);
        ::close(left[0]);
        if (::setsid() < 0 || (controlling && ::ioctl(slave, TIOCSCTTY, 0) != 0)) ::_exit(99);
        if (::dup2(slave, 0) != 0 || ::dup2(slave, 1) != 1) ::_exit(99);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
        if (ignoreInterrupt) ::signal(SIGINT, SIG_IGN);
        char c;
        {
            input::KeyMode keys(true);
            if (::read(go[0], &c, 1) != 1 || input::keyPressed() != pressed) ::_exit(98);
            if (!later.empty() && ::read(go[0], &c, 1) != 1) ::_exit(98);
        }
        if (!between.empty() && (::write(left[1], "l", 1) != 1 || ::read(go[0], &c, 1) != 1)) ::_exit(98);
        for (int i = 0; i < reads; ++i) {
            std::cout << "P> " << std::flush;
            std::string line;
            if (!input::readLine(line, 79)) {
                std::cout << "<end>" << std::endl;
                break;
            }
            std::cout << "[" << line << "]" << std::endl;
        }
        ::_exit(0);
    }
    ::close(go[0]);
    ::close(left[1]);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(left[0], F_SETFL, ::fcntl(left[0], F_GETFL) | O_NONBLOCK);
    auto outputHas = [&](const std::string& text) {
        char chunk[256];
        ssize_t n;
        while ((n = ::read(master, chunk, sizeof chunk)) > 0) run.output.append(chunk, static_cast<std::size_t>(n));
        return run.output.find(text) != std::string::npos;
    };
    int status = -1;
    bool gone = false;
    auto childGone = [&] {
        if (!gone && ::waitpid(pid, &status, WNOHANG) == pid) gone = true;
        return gone;
    };
    // Each wait ends at its condition or at the child's end.
    auto waitFor = [&](const std::function<bool()>& done) {
        return dral_test::waitUntil([&] { return done() || childGone(); }, dral_test::kHangBoundMs) && !gone;
    };
    const bool keyMode = waitFor([&] {
        termios t;
        return ::tcgetattr(master, &t) == 0 && !(t.c_lflag & ICANON);
    });
    // All of the keys reach the terminal's input before the child takes them: out
    // of line mode each of them counts, in line mode only the line they end.
    auto typed = [&](const std::string& keys) {
        put(master, keys);
        waitFor([&] {
            int n = 0;
            termios t;
            if (::ioctl(slave, FIONREAD, &n) != 0 || ::tcgetattr(master, &t) != 0) return false;
            return (t.c_lflag & ICANON) ? n > 0 : n >= static_cast<int>(keys.size());
        });
        put(go[1], "g");
    };
    if (keyMode) {
        typed(during);
        if (!later.empty()) {
            waitFor([&] {
                int n = 0;
                return ::ioctl(slave, FIONREAD, &n) == 0 && n == 0;
            });
            typed(later);
        }
        char c;
        if (!between.empty() && waitFor([&] { return ::read(left[0], &c, 1) == 1; })) typed(between);
        if (waitFor([&] { return outputHas("P> " + shown); })) put(master, after);
    }
    waitFor([&] {
        outputHas("");
        return false;
    });
    outputHas("");
    if (!gone) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::close(go[1]);
    ::close(left[0]);
    ::close(slave);
    ::close(master);
    run.failures = gone && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.ending = !gone                 ? "hung: killed"
                 : WIFEXITED(status)   ? "exit code " + std::to_string(WEXITSTATUS(status))
                                       : "signal " + std::to_string(WTERMSIG(status));
    return run;
}

}  // namespace

// Kept keys take part in line editing as typed keys do, with the terminal's own
// erase, kill, word-erase and end-of-file keys and its echo, though the terminal
// never had them: while they are taken, and after the prompt that shows them.
TEST(InputLayer, KeptKeysAreEditedAsTypedKeysOnATerminalThatTakesNoneBack) {
    const auto noEchoE = [](termios& t) { t.c_lflag &= ~static_cast<tcflag_t>(ECHOE); };
    const auto noEchoKE = [](termios& t) { t.c_lflag &= ~static_cast<tcflag_t>(ECHOKE); };
    const auto utf8 = [](termios& t) { t.c_iflag |= IUTF8; };
    const auto noEchoCtl = [](termios& t) { t.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL); };
    const auto utf8NoEcho = [](termios& t) {
        t.c_iflag |= IUTF8;
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    };
    struct Case {
        const char* what;
        std::function<void(termios&)> setup;
        std::string during;
        std::string shown;  // after the prompt, before the keys after are typed
        std::string after;
        int reads;
        std::string output;    // all that the terminal shows
        std::string between = "";  // typed after the KeyMode and before the prompt
    };
    const std::string back = "\b \b";
    const Case cases[] = {
        {"erased while taken", nullptr, "d x\x7f\n", "d \r\n", "", 1, "P> d \r\n[d ]\r\n"},
        {"erased after the prompt", nullptr, "x", "x", "\x7f" "d\n", 1, "P> x" + back + "d\r\n[d]\r\n"},
        {"killed after the prompt", nullptr, "ab c", "ab c", "\x15" "d\n", 1,
         "P> ab c" + back + back + back + back + "d\r\n[d]\r\n"},
        {"killed while taken", nullptr, "xyz\x15" "d", "d", "\n", 1, "P> d\r\n[d]\r\n"},
        {"a word erased", nullptr, "m e2e4 x", "m e2e4 x", "\x17\n", 1, "P> m e2e4 x" + back + "\r\n[m e2e4 ]\r\n"},
        {"words erased, then and after", nullptr, "d e2e4\x17", "d ", "\x17x\n", 1,
         "P> d " + back + back + "x\r\n[x]\r\n"},
        {"end of file at the start", nullptr, "x", "x", "\x7f\x04", 1, "P> x" + back + "<end>\r\n"},
        {"end of file within the line", nullptr, "x", "x", "\x04y\n", 1, "P> xy\r\n[xy]\r\n"},
        {"end of file while taken", nullptr, "\x04", "", "", 1, "P> <end>\r\n"},
        {"no erase past a finished line", nullptr, "a\nb", "a\r\n[a]\r\nP> b", "\x7f\x7f" "c\n", 2,
         "P> a\r\n[a]\r\nP> b" + back + "c\r\n[c]\r\n"},
        {"a control key takes two columns", nullptr, "\x01", "^A", "\x7f" "d\n", 1,
         "P> ^A" + back + back + "d\r\n[d]\r\n"},
        {"erase echoed without ECHOE", noEchoE, "x", "x", "\x7f" "d\n", 1, "P> x^?d\r\n[d]\r\n"},
        {"kill echoed without ECHOKE", noEchoKE, "ab", "ab", "\x15" "d\n", 1, "P> ab^U\r\nd\r\n[d]\r\n"},
        {"a UTF-8 character erased whole", utf8, "\xc3\xa9", "\xc3\xa9", "\x7f" "d\n", 1,
         "P> \xc3\xa9" + back + "d\r\n[d]\r\n"},
        // The terminal's word is Latin-1's: the first byte of é (0xc3, Ã) is a letter.
        {"a UTF-8 word erased", utf8, "ab \xc3\xa9", "ab \xc3\xa9", "\x17" "d\n", 1,
         "P> ab \xc3\xa9" + back + "d\r\n[ab d]\r\n"},
        {"a UTF-8 word erased byte by byte", nullptr, "ab \xc3\xa9", "ab \xc3\xa9", "\x17" "d\n", 1,
         "P> ab \xc3\xa9" + back + back + "d\r\n[ab d]\r\n"},
        {"a UTF-8 word erased while taken", utf8, "ab \xc3\xa9\x17", "ab ", "d\n", 1, "P> ab d\r\n[ab d]\r\n"},
        // Without ECHOCTL a control key shows as itself and takes no column.
        {"a control key erased without ECHOCTL", noEchoCtl, "x\x01", "x\x01", "\x7f" "d\n", 1,
         "P> x\x01" "d\r\n[xd]\r\n"},
        {"a control key killed without ECHOCTL", noEchoCtl, "x\x01", "x\x01", "\x15" "d\n", 1,
         "P> x\x01" + back + "d\r\n[d]\r\n"},
        {"a tab after a control key without ECHOCTL", noEchoCtl, "x\x01\t", "x\x01\t", "\x7f\x7f" "d\n", 1,
         "P> x\x01\t\b\b\b\bd\r\n[xd]\r\n"},
        // Continuation bytes that begin the line are no character the terminal erases.
        {"a lone continuation byte stays", utf8, "\x80", "\x80", "\x7f\x7f" "d\n", 1, "P> \x80" "d\r\n[\x80" "d]\r\n"},
        {"a lone continuation byte stays while taken", utf8, "\x80\x7f", "\x80", "d\n", 1,
         "P> \x80" "d\r\n[\x80" "d]\r\n"},
        {"a lone continuation byte outlasts a kill", utf8, "\x80" "ab", "\x80" "ab", "\x15" "d\n", 1,
         "P> \x80" "ab" + back + back + "d\r\n[\x80" "d]\r\n"},
        {"killed at once without echo", utf8NoEcho, "\x80", "", "\x15" "d\n", 1, "P> [d]\r\n"},
        // Typed a moment before the prompt, the keys edit the kept ones all the same.
        {"killed before the prompt without echo", utf8NoEcho, "\x80", "", "", 1, "P> [d]\r\n", "\x15" "d\n"},
        {"erased before the prompt", nullptr, "xy", "", "", 1, "P> xy" + back + "d\r\n[xd]\r\n", "\x7f" "d\n"},
        // The line begins where the prompt ends, in column 3: a tab there takes 5.
        {"a tab erased back to the prompt", nullptr, "\t", "\t", "\x7f" "d\n", 1, "P> \t\b\b\b\b\bd\r\n[d]\r\n"},
        {"a tab after keys", nullptr, "ab\t", "ab\t", "\x7f" "d\n", 1, "P> ab\t\b\b\bd\r\n[abd]\r\n"},
        {"a tab after a tab", nullptr, "\t\t", "\t\t", "\x7f\x7f" "d\n", 1,
         "P> \t\t" + std::string(13, '\b') + "d\r\n[d]\r\n"},
        {"a tab typed after the prompt", nullptr, "x", "x", "\t\x7f" "d\n", 1, "P> x\t\b\b\b\bd\r\n[xd]\r\n"},
        {"a tab of the next line", nullptr, "a\n\t", "a\r\n[a]\r\nP> \t", "\x7f" "d\n", 2,
         "P> a\r\n[a]\r\nP> \t\b\b\b\b\bd\r\n[d]\r\n"},
        {"a tab killed", nullptr, "x\t", "x\t", "\x15" "d\n", 1, "P> x\t\b\b\b\b" + back + "d\r\n[d]\r\n"},
    };
    for (bool controlling : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (controlling ? ", controlling terminal" : ", no controlling terminal"));
            const TerminalRun run =
                keptKeys(controlling, c.setup, c.during, c.shown, c.after, c.reads, true, false, "", c.between);
            EXPECT_EQ(run.failures, 0) << run.ending;
            EXPECT_EQ(run.output, c.output);
        }
    }
}

// The signal keys do what the terminal's line mode does with them, on a terminal
// that raises no signal (no controlling one) as on one whose signal is ignored:
// they go in no line, they drop the input not yet read unless NOFLSH, and they are
// echoed; with ISIG off they are keys as any other.
TEST(InputLayer, SignalKeysDropTheKeptKeysAsLineModeDoes) {
    const auto noFlush = [](termios& t) { t.c_lflag |= NOFLSH; };
    const auto noSignals = [](termios& t) { t.c_lflag &= ~static_cast<tcflag_t>(ISIG); };
    struct Case {
        const char* what;
        bool controlling;  // then SIGINT is raised, and ignored
        std::function<void(termios&)> setup;
        std::string during;
        bool pressed;
        std::string shown;
        std::string after;
        int reads;
        std::string output;
        std::string later = "";  // typed once the keys during are taken
    };
    const std::string back = "\b \b";
    const Case cases[] = {
        {"interrupt while taken", false, nullptr, "x\x03" "d", true, "d", "\n", 1, "P> d\r\n[d]\r\n"},
        {"interrupt after keys taken", false, nullptr, "x", true, "d", "\n", 1, "P> d\r\n[d]\r\n", "\x03" "d"},
        {"interrupt alone after keys taken", false, nullptr, "x", true, "", "d\n", 1, "P> d\r\n[d]\r\n", "\x03"},
        {"quit while taken", false, nullptr, "x\x1c" "d", true, "d", "\n", 1, "P> d\r\n[d]\r\n"},
        {"suspend while taken", false, nullptr, "x\x1a" "d", true, "d", "\n", 1, "P> d\r\n[d]\r\n"},
        {"a finished line dropped too", false, nullptr, "a\nb\x03" "c", true, "c", "\n", 1, "P> c\r\n[c]\r\n"},
        {"interrupt after the prompt", false, nullptr, "x", true, "x", "\x03" "d\n", 1, "P> x^Cd\r\n[d]\r\n"},
        {"keys after the line kept", false, nullptr, "x", true, "x", "\n" "a\x03" "b\n", 2,
         "P> x\r\n[x]\r\nP> b\r\n[b]\r\n"},
        {"nothing left to erase", false, nullptr, "x", true, "x", "\x03\x7f" "d\n", 1, "P> x^Cd\r\n[d]\r\n"},
        // The next line begins after the echo, in column 6: a tab there takes 2.
        {"a tab after the interrupt", false, nullptr, "x", true, "x", "\x03\t\x7f" "d\n", 1,
         "P> x^C\t\b\bd\r\n[d]\r\n"},
        {"an interrupt alone presses no key", false, nullptr, "\x03", false, "", "d\n", 1, "P> d\r\n[d]\r\n"},
        {"ignored interrupt while taken", true, nullptr, "x\x03" "d", true, "d", "\n", 1, "P> d\r\n[d]\r\n"},
        {"ignored interrupt after keys taken", true, nullptr, "x", true, "d", "\n", 1, "P> d\r\n[d]\r\n", "\x03" "d"},
        {"ignored interrupt after the prompt", true, nullptr, "x", true, "x", "\x03" "d\n", 1,
         "P> x^Cd\r\n[d]\r\n"},
        {"no flush while taken", false, noFlush, "x\x03" "d", true, "xd", "\n", 1, "P> xd\r\n[xd]\r\n"},
        {"no flush after keys taken", false, noFlush, "x", true, "xd", "\n", 1, "P> xd\r\n[xd]\r\n", "\x03" "d"},
        {"no flush after the prompt", false, noFlush, "x", true, "x", "\x03" "d\n", 1, "P> x^Cd\r\n[xd]\r\n"},
        {"no signals while taken", false, noSignals, "x\x03", true, "x^C", "\x7f" "d\n", 1,
         "P> x^C" + back + back + "d\r\n[xd]\r\n"},
        {"no signals after the prompt", false, noSignals, "x", true, "x", "\x03\n", 1,
         "P> x^C\r\n[x\x03]\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TerminalRun run =
            keptKeys(c.controlling, c.setup, c.during, c.shown, c.after, c.reads, c.pressed, c.controlling, c.later);
        EXPECT_EQ(run.failures, 0) << run.ending;
        EXPECT_EQ(run.output, c.output);
    }
}

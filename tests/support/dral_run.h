// Runs the real dral binary in a scratch directory with scripted standard input.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace dral_test {

struct RunResult {
    std::string out;  // standard output
    std::string err;  // standard error
    int exitCode;     // -1 when killed by a signal or the timeout
    bool timedOut;
};

// A fresh, empty directory under the build tree, holding a copy of the generated
// "kedb.kpk" (withKedb) so the engine starts.
std::string makeScratchDir(const std::string& name, bool withKedb = true);

// Removes dir and everything in it.
void removeTree(const std::string& dir);

// Makes a fresh scratch directory (makeScratchDir) the current one while it lives,
// for commands run in process that read and write files by relative name.
class InScratchDir {
public:
    explicit InScratchDir(const std::string& name);
    ~InScratchDir();
    InScratchDir(const InScratchDir&) = delete;
    InScratchDir& operator=(const InScratchDir&) = delete;
    const std::string& path() const { return dir; }

private:
    std::string dir;
    std::string previous;
};

// A place for runs as nobody (uid 65534), who may not enter the build tree when it
// lies in a folder only its owner enters (a checkout under /root): a fresh folder
// under the system's temporary one, with a copy of the binary (withBinary).
// Removed with its contents when it goes. ok() is false, with the reason, where
// none can be made or nobody cannot reach it.
class NobodyPlace {
public:
    explicit NobodyPlace(bool withBinary = true);
    ~NobodyPlace();
    NobodyPlace(const NobodyPlace&) = delete;
    NobodyPlace& operator=(const NobodyPlace&) = delete;
    bool ok() const { return why.empty(); }
    const std::string& reason() const { return why; }
    // The copy of DRAL_BINARY.
    const std::string& binary() const { return copy; }
    // A fresh, empty folder in it that nobody may write, holding a copy of "kedb.kpk"
    // (withKedb); "" when it cannot be made.
    std::string freshDir(const std::string& name, bool withKedb = true) const;

private:
    std::string root;
    std::string copy;
    std::string why;
};

// A path for name in a directory of this process under the build tree, kept
// between calls: ctest runs the tests of one binary side by side.
std::string processScratch(const std::string& area, const std::string& name);

// Starts DRAL_BINARY in dir with the given arguments, feeds input on standard input
// through a pipe (closed after the last byte: end of input), and waits at most
// timeoutSec seconds (a hang). A memoryLimitKb above 0 limits the engine's address space
// (as "ulimit -v" does).
RunResult runDral(const std::string& dir, const std::string& input, const std::vector<std::string>& args = {},
                  int timeoutSec = kHangBoundMs / 1000, long memoryLimitKb = 0);

// Runs the binary in dir with the file name there as its standard input (a
// regular file, not a pipe), standard error joined to out; the wait status, or -1
// when it did not end in time.
int runOnFile(const std::string& dir, const std::string& name, std::string& out);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
bool fileExists(const std::string& path);

// Number of non-overlapping occurrences of needle in text.
int countOf(const std::string& text, const std::string& needle);
// The text after the n-th (0-based) occurrence of marker, or "" when there are fewer.
std::string after(const std::string& text, const std::string& marker, int n = 0);

// What the engine printed after the n-th (0-based) console prompt, up to the next one.
std::string answer(const RunResult& r, int n);
// What the engine must have printed after each of some prompts.
struct Answer {
    int line;
    const char* text;
};
void expectAnswers(const RunResult& r, std::initializer_list<Answer> answers);
// prefix + the running test's suite and name, fit for a directory name.
std::string testName(const std::string& prefix = "");

}  // namespace dral_test

/*
 * Gives the end-to-end tests what they need to run the dral binary: scratch folders under the
 * build tree or, for runs as nobody, under the temporary folder, and whole-file reading and
 * writing. runDral and runOnFile start the binary through ChildProcess, one with piped input and
 * separate streams, the other with a file as standard input and merged output. after and answer
 * split captured output at each "DRAL> " prompt so expectAnswers can check what followed a given
 * prompt. testName turns the running gtest test into a folder name so each test gets its own
 * scratch folder.
 */
#include "support/dral_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <grp.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/child_process.h"

namespace dral_test {

namespace {

// Callback for nftw. FTW_DEPTH hands a folder over after its contents, so remove finds it empty. A
// nonzero return stops the walk.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

}  // namespace

// FTW_PHYS removes a symbolic link itself instead of following it. 16 caps the descriptors nftw
// holds open. A missing dir makes nftw fail without any report.
void removeTree(const std::string& dir) { ::nftw(dir.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS); }

// A file that cannot be opened yields "", the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// trunc replaces any earlier content. Failures to open or write are not reported.
void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Example: name "x" in process 4242 gives <build>/e2e-scratch/x-4242. The pid keeps test binaries
// that run side by side apart. The removeTree wipes what an earlier run of the same test left.
// mkdir on an existing root just fails.
std::string makeScratchDir(const std::string& name, bool withKedb) {
    std::string root = std::string(DRAL_BUILD_DIR) + "/e2e-scratch";
    ::mkdir(root.c_str(), 0755);
    std::string dir = root + "/" + name + "-" + std::to_string(::getpid());
    removeTree(dir);
    ::mkdir(dir.c_str(), 0755);
    if (withKedb) writeFile(dir + "/kedb.kpk", readFile(std::string(DRAL_BUILD_DIR) + "/kedb.kpk"));
    return dir;
}

// dir is set in the initializer list, before the body changes into it.
InScratchDir::InScratchDir(const std::string& name) : dir(makeScratchDir(name)) {
    char cwd[4096];
    // Failing to learn the current folder or to enter the scratch one aborts the test binary,
    // since every relative path the test uses would then point elsewhere.
    if (!::getcwd(cwd, sizeof cwd) || ::chdir(dir.c_str()) != 0) std::abort();
    previous = cwd;
}

InScratchDir::~InScratchDir() {
    // Returns to the folder held since construction, so later tests resolve relative names from it
    // again.
    if (::chdir(previous.c_str()) != 0) std::abort();
}

namespace {

// The inner block closes both streams, flushing the copy, before chmod sets the mode. An
// unreadable source or a failed write returns false.
bool copyFile(const std::string& from, const std::string& to, mode_t mode) {
    {
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(to, std::ios::binary | std::ios::trunc);
        if (!in || !(out << in.rdbuf())) return false;
    }
    return ::chmod(to.c_str(), mode) == 0;
}

// Whether nobody may run binary (when given) and make files in dir: asked in a
// child that has become nobody.
bool nobodyReaches(const std::string& binary, const std::string& dir) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Groups are dropped and the group id set before setuid, because afterwards the child
        // could no longer change them. A failure exits 2, which the parent counts as not reaching.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        // An empty binary skips the execute check, so only the folder is tested.
        const bool runs = binary.empty() || ::access(binary.c_str(), X_OK) == 0;
        ::_exit(runs && ::access(dir.c_str(), W_OK | X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    // True only when fork worked and the child exited normally with 0. Death by a signal counts as
    // false.
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

NobodyPlace::NobodyPlace(bool withBinary) {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR is treated as unset.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dral-nobody-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so pattern then names the folder it made. It makes it
    // with mode 0700, hence the chmod below.
    if (!::mkdtemp(&pattern[0])) {
        why = "no folder can be made from " + pattern;
        return;
    }
    root = pattern;
    if (::chmod(root.c_str(), 0755) != 0) why = "cannot open " + root + " to others";
    if (ok() && withBinary) {
        // Keeps what follows the last slash. With no slash, rfind gives npos and npos + 1 wraps to
        // 0, so the whole name is kept.
        copy = root + "/" + std::string(DRAL_BINARY).substr(std::string(DRAL_BINARY).rfind('/') + 1);
        if (!copyFile(DRAL_BINARY, copy, 0755)) why = "cannot copy the binary into " + root;
    }
    // Only root runs a child as nobody; anyone else runs it as itself.
    if (ok() && ::geteuid() == 0) {
        // The probe folder is made just as a test's folder is, so the check meets what runs will
        // meet. It is removed either way.
        const std::string probe = freshDir("probe", false);
        if (probe.empty() || !nobodyReaches(copy, probe))
            why = "uid 65534 cannot run or write in " + root + " (set TMPDIR to a folder open to it)";
        removeTree(probe);
    }
}

NobodyPlace::~NobodyPlace() {
    // root stays empty when mkdtemp failed, so nothing is removed then.
    if (!root.empty()) removeTree(root);
}

std::string NobodyPlace::freshDir(const std::string& name, bool withKedb) const {
    const std::string dir = root + "/" + name;
    removeTree(dir);
    // chmod follows mkdir because the umask may clear bits mkdir was asked for, and nobody needs
    // 0777 to write here.
    if (root.empty() || ::mkdir(dir.c_str(), 0777) != 0 || ::chmod(dir.c_str(), 0777) != 0) return "";
    if (withKedb && !copyFile(std::string(DRAL_BUILD_DIR) + "/kedb.kpk", dir + "/kedb.kpk", 0644)) return "";
    return dir;
}

// Example: area "cache" and name "f" in process 4242 give <build>/cache-4242/f.
std::string processScratch(const std::string& area, const std::string& name) {
    std::string dir = std::string(DRAL_BUILD_DIR) + "/" + area + "-" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0755);
    return dir + "/" + name;
}

RunResult runDral(const std::string& dir, const std::string& input, const std::vector<std::string>& args,
                  int timeoutSec, long memoryLimitKb) {
    // exitCode stays -1 and both outputs stay empty when the child cannot be started.
    RunResult r{"", "", -1, false};
    ChildProcess child;
    if (!child.start(DRAL_BINARY, args, dir, ChildProcess::Streams::Pipes, memoryLimitKb)) return r;
    // The script is fed as the engine reads: it may stop reading early.
    child.write(input);
    child.closeInput();
    // waitExit takes milliseconds, and its -1 marks the timeout.
    const int status = child.waitExit(timeoutSec * 1000);
    r.timedOut = status == -1;
    // Death by a signal leaves exitCode at -1.
    if (!r.timedOut && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    r.out = child.out();
    r.err = child.err();
    return r;
}

int runOnFile(const std::string& dir, const std::string& name, std::string& out) {
    ChildProcess child;
    // "$0" and "$1" are bound to DRAL_BINARY and name. exec replaces the shell with the binary,
    // which reads name, resolved in dir, through the redirection.
    if (!child.start("/bin/sh", {"-c", "exec \"$0\" < \"$1\"", DRAL_BINARY, name}, dir,
                     ChildProcess::Streams::MergedOutput))
        return -1;
    const int status = child.waitExit(kHangBoundMs);
    out = child.out();
    return status;
}

int countOf(const std::string& text, const std::string& needle) {
    if (needle.empty()) return 0;
    int n = 0;
    // The search resumes after the whole match, so "aa" in "aaaa" counts 2, not 3.
    for (std::size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + needle.size())) ++n;
    return n;
}

std::string after(const std::string& text, const std::string& marker, int n) {
    std::size_t p = 0;
    for (int i = 0; i <= n; ++i) {
        // Example: text "a>b>c", marker ">", n 1. The first find gives 1, the second starts at 2
        // and gives 3, and the result is "c".
        p = text.find(marker, i == 0 ? 0 : p + marker.size());
        if (p == std::string::npos) return "";
    }
    return text.substr(p + marker.size());
}

std::string answer(const RunResult& r, int n) {
    static const std::string prompt = "DRAL> ";
    // Example: output "DRAL> x\nDRAL> y\nDRAL> " gives "x\n" for n 0. It gives "" for n 2, since
    // nothing follows the last prompt.
    std::string rest = after(r.out, prompt, n);
    std::size_t p = rest.find(prompt);
    return p == std::string::npos ? rest : rest.substr(0, p);
}

void expectAnswers(const RunResult& r, std::initializer_list<Answer> answers) {
    // EXPECT_EQ goes on after a mismatch, so every listed answer is reported.
    for (const Answer& a : answers) EXPECT_EQ(answer(r, a.line), a.text) << "after prompt " << a.line;
}

std::string testName(const std::string& prefix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string n = prefix + info->test_suite_name() + "-" + info->name();
    // Parameterized tests carry '/' in their names, which would make a nested path.
    for (char& c : n)
        if (c == '/') c = '_';
    return n;
}

}  // namespace dral_test

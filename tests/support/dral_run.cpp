#include "support/dral_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dral_test {

namespace {

void removeTree(const std::string& dir) {
    std::string cmd = "rm -rf '" + dir + "'";
    int rc = std::system(cmd.c_str());
    (void)rc;
}

}  // namespace

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string makeScratchDir(const std::string& name, bool withKedb) {
    std::string root = std::string(DRAL_BUILD_DIR) + "/e2e-scratch";
    ::mkdir(root.c_str(), 0755);
    std::string dir = root + "/" + name + "-" + std::to_string(::getpid());
    removeTree(dir);
    ::mkdir(dir.c_str(), 0755);
    if (withKedb) writeFile(dir + "/kedb.kpk", readFile(std::string(DRAL_BUILD_DIR) + "/kedb.kpk"));
    return dir;
}

InScratchDir::InScratchDir(const std::string& name) : dir(makeScratchDir(name)) {
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd) || ::chdir(dir.c_str()) != 0) std::abort();
    previous = cwd;
}

InScratchDir::~InScratchDir() {
    if (::chdir(previous.c_str()) != 0) std::abort();
}

std::string processScratch(const std::string& area, const std::string& name) {
    std::string dir = std::string(DRAL_BUILD_DIR) + "/" + area + "-" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0755);
    return dir + "/" + name;
}

RunResult runDral(const std::string& dir, const std::string& input, const std::vector<std::string>& args,
                  int timeoutSec, long memoryLimitKb) {
    RunResult r{"", "", -1, false};
    std::string outPath = dir + "/.stdout";
    std::string errPath = dir + "/.stderr";

    int fds[2];
    if (::pipe(fds) != 0) return r;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[1]);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0) ::_exit(126);
        ::dup2(fds[0], 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> argv;
        std::string bin = DRAL_BINARY;
        argv.push_back(const_cast<char*>(bin.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // Last: this process may already use more than the limit allows.
        if (memoryLimitKb > 0) {
            const rlimit limit{static_cast<rlim_t>(memoryLimitKb) * 1024, static_cast<rlim_t>(memoryLimitKb) * 1024};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
        }
        ::execv(bin.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(fds[0]);
    // Feed the script without ever blocking: the engine may stop reading early.
    void (*oldPipe)(int) = ::signal(SIGPIPE, SIG_IGN);
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);

    int status = 0;
    bool done = false;
    std::size_t written = 0;
    for (int ticks = 0; ticks < timeoutSec * 200; ++ticks) {
        while (fds[1] >= 0 && written < input.size()) {
            ssize_t n = ::write(fds[1], input.data() + written, input.size() - written);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
            written = input.size();  // the engine closed its end
        }
        if (fds[1] >= 0 && written >= input.size()) {
            ::close(fds[1]);
            fds[1] = -1;
        }
        pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid) {
            done = true;
            break;
        }
        ::usleep(5000);
    }
    if (fds[1] >= 0) ::close(fds[1]);
    if (!done) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        r.timedOut = true;
    }
    ::signal(SIGPIPE, oldPipe);
    if (!r.timedOut && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
}

int countOf(const std::string& text, const std::string& needle) {
    if (needle.empty()) return 0;
    int n = 0;
    for (std::size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + needle.size())) ++n;
    return n;
}

std::string after(const std::string& text, const std::string& marker, int n) {
    std::size_t p = 0;
    for (int i = 0; i <= n; ++i) {
        p = text.find(marker, i == 0 ? 0 : p + marker.size());
        if (p == std::string::npos) return "";
    }
    return text.substr(p + marker.size());
}

std::string answer(const RunResult& r, int n) {
    static const std::string prompt = "DRAL> ";
    std::string rest = after(r.out, prompt, n);
    std::size_t p = rest.find(prompt);
    return p == std::string::npos ? rest : rest.substr(0, p);
}

std::string testName(const std::string& prefix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string n = prefix + info->test_suite_name() + "-" + info->name();
    for (char& c : n)
        if (c == '/') c = '_';
    return n;
}

}  // namespace dral_test

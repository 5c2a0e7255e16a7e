#include "support/xboard_pipe.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

}  // namespace

XBoardPipe::~XBoardPipe() {
    closeInput();
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    if (fromChild >= 0) ::close(fromChild);
}

bool XBoardPipe::start(const std::string& binary, const std::vector<std::string>& args, const std::string& workDir) {
    int in[2], out[2];
    if (::pipe(in) != 0) return false;
    if (::pipe(out) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return false;
    }
    pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(in[0]);
        ::close(in[1]);
        ::close(out[0]);
        ::close(out[1]);
        if (::chdir(workDir.c_str()) != 0) ::_exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(binary.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    toChild = in[1];
    fromChild = out[0];
    // A child that ends early must not kill the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

void XBoardPipe::send(const std::string& line) { sendRaw(line + "\n"); }

void XBoardPipe::sendRaw(const std::string& text) {
    if (toChild < 0) return;
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(toChild, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void XBoardPipe::closeInput() {
    if (toChild >= 0) {
        ::close(toChild);
        toChild = -1;
    }
}

void XBoardPipe::signal(int sig) {
    if (pid > 0) ::kill(pid, sig);
}

bool XBoardPipe::readLine(std::string& line, int timeoutMs) {
    long long deadline = nowMs() + timeoutMs;
    for (;;) {
        std::size_t nl = buffer.find('\n');
        if (nl != std::string::npos) {
            line = buffer.substr(0, nl);
            buffer.erase(0, nl + 1);
            lines.push_back(line);
            return true;
        }
        if (atEof) {
            if (buffer.empty()) return false;
            line = buffer;
            buffer.clear();
            lines.push_back(line);
            return true;
        }
        long long left = deadline - nowMs();
        if (left <= 0) return false;
        struct pollfd p = {fromChild, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        char chunk[4096];
        ssize_t n = ::read(fromChild, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            atEof = true;
        else
            buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

bool XBoardPipe::waitFor(const std::string& prefix, int timeoutMs, std::string* found) {
    long long deadline = nowMs() + timeoutMs;
    std::string line;
    for (;;) {
        long long left = deadline - nowMs();
        if (left <= 0) return false;
        if (!readLine(line, static_cast<int>(left))) return false;
        if (line.compare(0, prefix.size(), prefix) == 0) {
            if (found) *found = line;
            return true;
        }
    }
}

void XBoardPipe::drain(int quietMs, int timeoutMs) {
    long long deadline = nowMs() + timeoutMs;
    std::string line;
    while (nowMs() < deadline && readLine(line, quietMs)) {
    }
}

int XBoardPipe::count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& l : lines)
        if (l.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
}

int XBoardPipe::waitExit(int timeoutMs) {
    if (pid <= 0) return -1;
    long long deadline = nowMs() + timeoutMs;
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (nowMs() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
            return -1;
        }
        // Keep the child's output flowing so it never blocks on a full pipe.
        std::string line;
        if (!atEof) {
            readLine(line, 20);
        } else {
            ::usleep(20000);
        }
    }
}

XbScratch::XbScratch() {
    char tmpl[] = "/tmp/dral_xb_XXXXXX";
    char* d = ::mkdtemp(tmpl);
    if (d) dir = d;
    std::ifstream src(std::string(DRAL_BUILD_DIR) + "/kedb.kpk", std::ios::binary);
    std::ofstream dst(file("kedb.kpk"), std::ios::binary);
    dst << src.rdbuf();
}

XbScratch::~XbScratch() {
    if (!dir.empty()) ::nftw(dir.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string XbScratch::read(const std::string& name) const {
    std::ifstream f(file(name), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void XbScratch::write(const std::string& name, const std::string& text) const {
    std::ofstream f(file(name), std::ios::binary);
    f << text;
}

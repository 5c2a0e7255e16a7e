#include "shell/basic_stuff.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

ByteBoard::ByteBoard() {
    std::memset(color, 0, sizeof color);
    std::memset(piece, 0, sizeof piece);
}

int time_in_ms() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    int64_t ms = static_cast<int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
    return static_cast<int>(static_cast<uint32_t>(ms));
}

const char* dateString() {
    static char buf[32];
    time_t now = time(nullptr);
    struct tm t;
    gmtime_r(&now, &t);
    std::snprintf(buf, sizeof buf, "%02i/%02i/%04i", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
    return buf;
}

const char* timeDateString() {
    static char buf[32];
    time_t now = time(nullptr);
    struct tm t;
    gmtime_r(&now, &t);
    std::snprintf(buf, sizeof buf, "%02i%02i%02i%02i%02i%04i", t.tm_hour, t.tm_min, t.tm_sec, t.tm_mday,
                  t.tm_mon + 1, t.tm_year + 1900);
    return buf;
}

bool isRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

// Links open follows at most before it gives up (ELOOP); a loop ends there too.
constexpr int MAX_LINKS = 40;

// What an existing file must be for the engine to write it.
bool writableRegular(const std::string& path, const struct stat& st) {
    return S_ISREG(st.st_mode) && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Whether the file a dangling link (or nothing) at path would become can be created:
// follows the links from path to the first name that does not exist, as an open
// with O_CREAT does, and tests that name's folder. That name goes to `created`.
bool creatableThroughLinks(std::string path, std::string* created = nullptr) {
    for (int links = 0; links <= MAX_LINKS; ++links) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT || path.empty()) return false;
            const std::size_t slash = path.find_last_of('/');
            const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
            if (created) *created = path;
            return faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
        }
        if (!S_ISLNK(st.st_mode)) return writableRegular(path, st);
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        if (n <= 0 || n == static_cast<ssize_t>(sizeof target)) return false;
        const std::string to(target, static_cast<std::size_t>(n));
        // A relative target is read from the link's own folder.
        const std::size_t slash = path.find_last_of('/');
        path = to[0] == '/' || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
    }
    return false;
}

}  // namespace

bool isWritableAsFile(const std::string& path) {
    // stat follows every link as the open will; only where it finds nothing (a
    // dangling link, or no file yet) must the links be walked to the name that
    // the open would create.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return writableRegular(path, st);
    return errno == ENOENT && creatableThroughLinks(path);
}

namespace {

// The descriptor of the file opened as OutFile::open demands, or -1; its text is
// kept (OutFile::emptyFile empties it).
int openWriteFile(const std::string& path, WriteMode mode) {
    // The test every writer shares; nothing is opened that it refuses, so a device
    // is never opened at all. Links are followed, as the test follows them.
    if (!isWritableAsFile(path)) return -1;
    // Not blocking and not truncating until fstat has seen a regular file: the test
    // is made on the file actually opened, so one put there meanwhile is caught too.
    int flags = O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC;
    if (mode == WriteMode::Append) flags |= O_APPEND;
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

void OutFile::FdBuf::attach(int f) {
    fd = f;
    // Closed, there is no put area: every write reaches overflow and fails.
    if (fd >= 0)
        setp(space, space + sizeof space);
    else
        setp(nullptr, nullptr);
}

bool OutFile::FdBuf::writeOut() {
    const char* p = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    bool ok = true;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    attach(fd);
    return ok;
}

int OutFile::FdBuf::overflow(int c) {
    if (fd < 0 || !writeOut()) return traits_type::eof();
    if (c != traits_type::eof()) {
        *pptr() = static_cast<char>(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int OutFile::FdBuf::sync() {
    if (fd < 0) return 0;
    return writeOut() ? 0 : -1;
}

namespace {

// Every OutFile while it is open: the files a command must not read.
std::vector<const OutFile*>& openOutFiles() {
    static std::vector<const OutFile*> files;
    return files;
}

}  // namespace

namespace {

FileId fileIdOf(const struct stat& st) { return {static_cast<unsigned long long>(st.st_dev), st.st_ino}; }

}  // namespace

bool fileIdOfPath(const std::string& path, FileId& id) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    id = fileIdOf(st);
    return true;
}

bool fileIdOfFd(int fd, FileId& id) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    id = fileIdOf(st);
    return true;
}

bool isSameFile(const std::string& path, const std::string& name) {
    FileId a, b;
    return fileIdOfPath(path, a) && fileIdOfPath(name, b) && a == b;
}

std::string openWrittenFileLike(const FileId& id, const std::vector<const OutFile*>& except) {
    for (const OutFile* f : openOutFiles()) {
        if (std::find(except.begin(), except.end(), f) != except.end()) continue;
        // The file actually open, even where its name now leads elsewhere.
        FileId written;
        if (f->fileId(written) && written == id) return f->name;
    }
    return "";
}

std::string openWrittenFileLike(const std::string& path, const OutFile* except) {
    FileId id;
    return fileIdOfPath(path, id) ? openWrittenFileLike(id, {except}) : "";
}

bool isStandardStreamFile(const FileId& id, int fd) {
    struct stat stream;
    return ::fstat(fd, &stream) == 0 && S_ISREG(stream.st_mode) && fileIdOf(stream) == id;
}

bool isStandardStreamFile(const std::string& path, int fd) {
    FileId id;
    return fileIdOfPath(path, id) && isStandardStreamFile(id, fd);
}

namespace {

std::vector<const ReadHold*>& readHolds() {
    static std::vector<const ReadHold*> holds;
    return holds;
}

}  // namespace

// The list is made before any holder is complete, so it outlives them all.
ReadHold::ReadHold() { readHolds(); }

void ReadHold::hold(const std::string& path, int descriptor) {
    release();
    // What may run out of memory comes first: a hold that fails holds nothing.
    std::vector<const ReadHold*>& holds = readHolds();
    holds.reserve(holds.size() + 1);
    name = path;
    holds.push_back(this);
    fd = descriptor;
}

void ReadHold::release() {
    std::vector<const ReadHold*>& holds = readHolds();
    const auto self = std::find(holds.begin(), holds.end(), this);
    if (self != holds.end()) holds.erase(self);
    fd = -1;
}

std::string heldForReadingLike(const FileId& id) {
    for (const ReadHold* h : readHolds()) {
        FileId read;
        if (fileIdOfFd(h->fd, read) && read == id) return h->name;
    }
    return "";
}

OutFile::OutFile() : std::ostream(nullptr) { rdbuf(&buf); }

OutFile::OutFile(const std::string& path, WriteMode mode) : OutFile() { open(path, mode); }

OutFile::~OutFile() {
    if (is_open()) close();
}

bool OutFile::open(const std::string& path, WriteMode mode) {
    if (!openKept(path, mode)) return false;
    if (emptyFile()) return true;
    close();
    clear();
    setstate(std::ios::failbit);
    return false;
}

bool OutFile::openKept(const std::string& path, WriteMode how) {
    if (is_open()) close();
    clear();
    // The name the open makes, where nothing is behind path yet.
    struct stat before;
    made.clear();
    if (::stat(path.c_str(), &before) != 0 && errno == ENOENT) creatableThroughLinks(path, &made);
    buf.attach(openWriteFile(path, how));
    if (!is_open()) {
        setstate(std::ios::failbit);
        return false;
    }
    name = path;
    writeMode = how;
    openOutFiles().push_back(this);
    return true;
}

void OutFile::discard() {
    FileId id;
    const bool known = fileId(id);
    if (is_open()) close();
    struct stat st;
    if (!made.empty() && known && ::lstat(made.c_str(), &st) == 0 && S_ISREG(st.st_mode) && fileIdOf(st) == id)
        ::unlink(made.c_str());
    made.clear();
}

bool OutFile::emptyFile() { return is_open() && (writeMode == WriteMode::Append || ::ftruncate(buf.fd, 0) == 0); }

void OutFile::close() {
    if (!is_open()) {
        setstate(std::ios::failbit);
        return;
    }
    std::vector<const OutFile*>& files = openOutFiles();
    const auto self = std::find(files.begin(), files.end(), this);
    if (self != files.end()) files.erase(self);
    bool ok = buf.writeOut();
    ok = ::close(buf.fd) == 0 && ok;
    buf.attach(-1);
    if (!ok) setstate(std::ios::failbit);
}

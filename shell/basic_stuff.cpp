#include "shell/basic_stuff.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <sys/time.h>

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

bool isWritableAsFile(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return true;
    return S_ISREG(st.st_mode);
}

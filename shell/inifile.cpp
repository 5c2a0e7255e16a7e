#include "shell/inifile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>
#include <vector>

#include "shell/basic_stuff.h"
#include "shell/stringtools.h"

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

std::string trimLeft(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b);
}

// The file in large blocks. An over-long line is skipped to its line feed with
// memchr, and the holes of a sparse file (NULs, no line feed) are jumped, not
// read: a huge line costs neither memory nor time.
class BlockLines {
public:
    explicit BlockLines(int descriptor) : fd(descriptor), block(1 << 20) {}

    // One line, its line feed consumed and a trailing CR removed; false at the end
    // (or a read error) when nothing was read. Of a line longer than maxLen nothing
    // is kept and tooLong is set.
    bool next(std::string& line, std::size_t maxLen, bool& tooLong) {
        line.clear();
        tooLong = false;
        bool any = false;
        for (;;) {
            if (pos == len && !fill(false)) break;
            any = true;
            const char* start = block.data() + pos;
            const char* lf = static_cast<const char*>(std::memchr(start, '\n', len - pos));
            const std::size_t take = lf ? static_cast<std::size_t>(lf - start) : len - pos;
            // One byte more than the bound may be the CR of a CRLF.
            if (line.size() + take > maxLen + 1) {
                pos = lf ? pos + take + 1 : len;
                if (!lf) skipLine();
                tooLong = true;
                break;
            }
            line.append(start, take);
            pos += take;
            if (lf) {
                ++pos;
                break;
            }
        }
        stripCR(line);
        if (line.size() > maxLen) tooLong = true;
        if (tooLong) line.clear();
        return any;
    }

private:
    // To just past the next line feed, or to the end.
    void skipLine() {
        for (;;) {
            if (pos == len && !fill(true)) return;
            const char* start = block.data() + pos;
            const char* lf = static_cast<const char*>(std::memchr(start, '\n', len - pos));
            if (lf) {
                pos += static_cast<std::size_t>(lf - start) + 1;
                return;
            }
            pos = len;
        }
    }

    // The next block; false at the end or on a read error. While skipping, a hole
    // is jumped to the data after it (where the system cannot tell, nothing moves).
    bool fill(bool skipping) {
        if (ended) return false;
        if (skipping) {
            const off_t here = ::lseek(fd, 0, SEEK_CUR);
            if (here >= 0 && ::lseek(fd, here, SEEK_DATA) < 0 && errno == ENXIO) {
                ended = true;  // only a hole is left
                return false;
            }
        }
        ssize_t n;
        do {
            n = ::read(fd, block.data(), block.size());
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            ended = true;
            return false;
        }
        pos = 0;
        len = static_cast<std::size_t>(n);
        return true;
    }

    int fd;
    std::vector<char> block;
    std::size_t pos = 0;
    std::size_t len = 0;
    bool ended = false;
};

}  // namespace

IniFile::IniFile(const std::string& name) : file(-1), fileName(name), verbose(true) {}

IniFile::~IniFile() {
    if (file >= 0) ::close(file);
}

bool IniFile::parse() {
    // A directory of that name opens on some systems and reads as empty: not a file.
    if (!isRegularFile(fileName)) return false;
    file = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    currentSection = "default";
    long long lineNo = 0;
    bool result = true;
    BlockLines in(file);
    std::string line;
    bool tooLong = false;
    // The reader strips the CR of a CRLF (files written on Windows).
    while (in.next(line, MAX_INI_LINE, tooLong)) {
        ++lineNo;
        if (tooLong || !parseLine(line)) {
            if (verbose) std::cout << "WARNING: PARSE ERROR IN LINE " << lineNo << std::endl;
            result = false;
        }
    }
    ::close(file);
    file = -1;
    return result;
}

bool IniFile::parseLine(std::string line) {
    line = trimLeft(line);
    if (line.empty() || line[0] == ';') return true;
    std::size_t semi = line.find(';');
    if (semi != std::string::npos) line.erase(semi);

    if (line[0] == '[') {
        std::size_t close = line.find(']', 1);
        if (close == std::string::npos) return false;
        std::string name = line.substr(1, close - 1);
        if (name.empty()) return false;
        currentSection = name;
        return true;
    }

    if (!isAsciiLetter(line[0])) return false;
    std::size_t i = 1;
    while (i < line.size() && (isAsciiLetter(line[i]) || isAsciiDigit(line[i]) || line[i] == '_')) ++i;
    std::string key = line.substr(0, i);
    std::string rest = trimLeft(line.substr(i));
    if (rest.empty() || rest[0] != '=') return false;
    std::string value = trim(rest.substr(1));
    if (value.empty()) value = " ";
    values[currentSection + "." + key] = value;
    return true;
}

bool IniFile::getValue(const std::string& key, std::string& value) const {
    value.clear();
    auto it = values.find(key);
    if (it == values.end()) return false;
    value = it->second;
    return true;
}

bool readVal(const std::string& key, std::string& value, const IniFile& ini) {
    if (ini.getValue(key, value)) return true;
    std::cout << "COULDN'T READ " << key << " - USING DEFAULT" << std::endl;
    return false;
}

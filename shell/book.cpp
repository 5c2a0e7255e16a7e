/*
 * Stores and probes the opening book, a file of 12-byte little-endian records sorted by z1, z2 and
 * side. Book opens a regular file read-only and registers it with a ReadHold so writers refuse it;
 * lookup then binary-searches the file on disk with pread, reading one record per step. A book is
 * built in order: openBookFile opens the file kept, and createBook sorts the records, merges equal
 * ones into counts, then empties the file and writes it in one write. bookRandom and pickWeighted
 * then draw a book move weighted by those counts.
 */
#include "shell/book.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/basic_stuff.h"

namespace {

// The lowest byte goes first whatever the host's byte order, so a book file reads the same on any
// machine.
void putWord(unsigned char* p, uint32_t w) {
    p[0] = static_cast<unsigned char>(w);
    p[1] = static_cast<unsigned char>(w >> 8);
    p[2] = static_cast<unsigned char>(w >> 16);
    p[3] = static_cast<unsigned char>(w >> 24);
}

uint32_t getWord(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The state bookRandom steps; it stays 1 until seedBookRandom is called.
uint32_t randomState = 1;

}  // namespace

void BookRecord::toBytes(unsigned char out[12]) const {
    putWord(out, z1);
    putWord(out + 4, z2);
    putWord(out + 8, info);
}

void BookRecord::fromBytes(const unsigned char in[12]) {
    z1 = getWord(in);
    z2 = getWord(in + 4);
    info = getWord(in + 8);
}

bool Book::setBookFile(const std::string& name) {
    close();
    // A directory or device would read as a stream of nothing or of zeros;
    // a FIFO would block the engine.
    if (!isRegularFile(name)) return false;
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // hold may throw when out of memory; the descriptor is then closed here, so no open file is
    // left without a hold.
    try {
        hold.hold(name, fd);
    } catch (...) {
        close();
        throw;
    }
    return true;
}

void Book::close() {
    hold.release();
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool Book::lookup(BookRecord& key) {
    if (fd < 0) return false;
    struct stat st;
    // A size that cannot be read counts as an empty book.
    if (::fstat(fd, &st) != 0 || st.st_size < 0) return false;
    // Bytes short of a whole record are ignored: a 30-byte file holds 2 records. An empty file
    // gives hi = -1, and the search returns false at once.
    const long long records = static_cast<long long>(st.st_size) / BOOK_RECORD_SIZE;
    return binarySearch(key, 0, records - 1);
}

bool Book::binarySearch(BookRecord& key, long long lo, long long hi) {
    if (hi < lo) return false;
    // lo + (hi - lo) / 2 cannot overflow where lo + hi could.
    const long long mid = lo + (hi - lo) / 2;
    unsigned char bytes[BOOK_RECORD_SIZE] = {0};
    // A short or failed read compares as far as it got, zeros after that.
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::pread(fd, bytes + got, sizeof bytes - got,
                                  static_cast<off_t>(mid * BOOK_RECORD_SIZE + static_cast<long long>(got)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    BookRecord rec;
    rec.fromBytes(bytes);
    // Each call halves the range, so the recursion depth is about log2 of the record count.
    if (rec < key) return binarySearch(key, mid + 1, hi);
    if (key < rec) return binarySearch(key, lo, mid - 1);
    // Equality ignores the count, so key already matches z1, z2 and side; only the count is taken.
    key.set_count(rec.get_count());
    return true;
}

namespace {

void reportBookFileError(const std::string& name) {
    std::cout << "ERROR in book" << std::endl;
    std::cout << "Couldn't open " << name << std::endl;
}

}  // namespace

bool openBookFile(const std::string& name, OutFile& out) {
    if (out.openKept(name, WriteMode::Truncate)) return true;
    reportBookFileError(name);
    return false;
}

bool createBook(const std::string& name, std::vector<BookRecord>& records, OutFile& out) {
    std::cout << std::endl << "Creating book: " << name << std::endl;
    std::cout << "Sorting data ... ";
    // Sorting puts equal records next to each other, so one pass can merge them.
    std::sort(records.begin(), records.end());
    std::cout << "OK" << std::endl;

    std::cout << "Counting duplicates ... ";
    std::vector<BookRecord> merged;
    if (!records.empty()) {
        BookRecord current = records.front();
        for (std::size_t i = 1; i < records.size(); ++i) {
            if (records[i] == current) {
                // The count stops at 0xFFFF instead of wrapping to 0.
                current.inc_count();
            } else {
                merged.push_back(current);
                current = records[i];
            }
        }
        merged.push_back(current);
    }
    std::cout << "OK" << std::endl;

    std::cout << "Writing data ... ";
    // The file is emptied only now, after every game has been read; a failure closes it with
    // nothing written.
    if (!out.emptyFile()) {
        out.close();
        std::cout << std::endl;
        reportBookFileError(name);
        return false;
    }
    // One buffer for the whole file: a failed write is then seen once, at the end.
    std::vector<unsigned char> bytes(merged.size() * BOOK_RECORD_SIZE);
    for (std::size_t i = 0; i < merged.size(); ++i) merged[i].toBytes(&bytes[i * BOOK_RECORD_SIZE]);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (out.fail()) {
        std::cout << std::endl;
        reportBookFileError(name);
        return false;
    }
    std::cout << "OK" << std::endl << std::endl;
    return true;
}

bool bookFileWritable(const std::string& name) {
    if (isWritableAsFile(name)) return true;
    reportBookFileError(name);
    return false;
}

void seedBookRandom(uint32_t seed) { randomState = seed; }

int bookRandom() {
    // The classic 31-bit linear congruence; its bits 16-30 are an even 15-bit draw.
    randomState = randomState * 1103515245u + 12345u;
    return static_cast<int>((randomState >> 16) & 0x7FFFu);
}

int pickWeighted(const std::vector<int>& weights, int r) {
    long long sum = 0;
    for (int w : weights) sum += w;
    if (sum <= 0) return -1;
    // With weights {3,1} the sum is 4: r=6 leaves 2, below 3, so index 0 is picked; r=7 leaves 3,
    // which becomes 0 after subtracting 3, below 1, so index 1 is picked.
    long long left = r % sum;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if (left < weights[i]) return static_cast<int>(i);
        left -= weights[i];
    }
    return -1;
}

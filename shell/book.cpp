#include "shell/book.h"

#include <algorithm>
#include <iostream>

#include "shell/basic_stuff.h"

namespace {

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

Book::~Book() {
    if (file.is_open()) file.close();
}

bool Book::setBookFile(const std::string& name) {
    if (file.is_open()) file.close();
    file.clear();
    // A directory or device would read as a stream of nothing or of zeros;
    // a FIFO would block the engine.
    if (!isRegularFile(name)) return false;
    file.open(name, std::ios::in | std::ios::binary);
    return file.is_open();
}

bool Book::lookup(BookRecord& key) {
    if (!file.is_open()) return false;
    file.clear();
    file.seekg(0, std::ios::end);
    const std::streamoff size = static_cast<std::streamoff>(file.tellg());
    if (size < 0) {
        // A size that cannot be read counts as an empty book.
        file.clear();
        return false;
    }
    const long long records = static_cast<long long>(size) / BOOK_RECORD_SIZE;
    return binarySearch(key, 0, records - 1);
}

bool Book::binarySearch(BookRecord& key, long long lo, long long hi) {
    if (hi < lo) return false;
    const long long mid = lo + (hi - lo) / 2;
    unsigned char bytes[BOOK_RECORD_SIZE] = {0};
    file.clear();
    file.seekg(static_cast<std::streamoff>(mid) * BOOK_RECORD_SIZE, std::ios::beg);
    file.read(reinterpret_cast<char*>(bytes), BOOK_RECORD_SIZE);
    BookRecord rec;
    // A short read compares as far as it got, zeros after that.
    rec.fromBytes(bytes);
    if (rec < key) return binarySearch(key, mid + 1, hi);
    if (key < rec) return binarySearch(key, lo, mid - 1);
    key.set_count(rec.get_count());
    return true;
}

namespace {

void reportBookFileError(const std::string& name) {
    std::cout << "ERROR in book" << std::endl;
    std::cout << "Couldn't open " << name << std::endl;
}

}  // namespace

bool createBook(const std::string& name, std::vector<BookRecord>& records,
                const std::function<void(const OutFile&)>& judge) {
    std::cout << std::endl << "Creating book: " << name << std::endl;
    std::cout << "Sorting data ... ";
    std::sort(records.begin(), records.end());
    std::cout << "OK" << std::endl;

    std::cout << "Counting duplicates ... ";
    std::vector<BookRecord> merged;
    if (!records.empty()) {
        BookRecord current = records.front();
        for (std::size_t i = 1; i < records.size(); ++i) {
            if (records[i] == current) {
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
    OutFile out;
    if (!out.openKept(name, WriteMode::Truncate)) {
        std::cout << std::endl;
        reportBookFileError(name);
        return false;
    }
    if (judge) {
        try {
            judge(out);
        } catch (...) {
            std::cout << std::endl;
            throw;
        }
    }
    if (!out.emptyFile()) {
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
    long long left = r % sum;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if (left < weights[i]) return static_cast<int>(i);
        left -= weights[i];
    }
    return -1;
}

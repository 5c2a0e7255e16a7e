// Collects what is written to standard output while it lives (the TeeStream
// writes through std::cout too), so tests can read or silence it.
#pragma once
#include <iostream>
#include <sstream>
#include <string>

namespace dral_test {

class CaptureOut {
public:
    CaptureOut() : old(std::cout.rdbuf(buf.rdbuf())) {}
    ~CaptureOut() { std::cout.rdbuf(old); }
    CaptureOut(const CaptureOut&) = delete;
    CaptureOut& operator=(const CaptureOut&) = delete;
    std::string text() const { return buf.str(); }

private:
    std::ostringstream buf;
    std::streambuf* old;
};

// What f writes to standard output.
template <class F>
std::string captureOf(F&& f) {
    CaptureOut capture;
    f();
    return capture.text();
}

}  // namespace dral_test

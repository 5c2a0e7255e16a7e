// The one output stream: console, and the log while logging is on.
#pragma once
#include <ostream>
#include <streambuf>

#include "shell/basic_stuff.h"

class TeeBuf : public std::streambuf {
public:
    explicit TeeBuf(std::streambuf* logBuf);
    ~TeeBuf() override;
    void setLogging(bool on) { logging = on; }
    bool getLogging() const { return logging; }

protected:
    int overflow(int c) override;
    int sync() override;

private:
    std::streambuf* log;
    bool logging;
};

class TeeStream : public std::ostream {
public:
    explicit TeeStream(const char* logName);
    ~TeeStream() override;
    OutFile& logfile() { return logFile; }
    void setLogging(bool on);
    bool getLogging() const { return buf.getLogging(); }

private:
    OutFile logFile;
    TeeBuf buf;
    bool logOpen;
};

// Created first of all program objects (before anything prints).
extern TeeStream tout;

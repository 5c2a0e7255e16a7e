// The one output stream: console, and the log while logging is on.
#pragma once
#include <initializer_list>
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
    // Left closed (log-alone writes fail and are lost) with logging off.
    void closeLog();
    OutFile logFile;
    TeeBuf buf;
    bool logOpen = false;
};

// Created first of all program objects (before anything prints).
extern TeeStream tout;

// Gives each of descriptors 0-2 that is closed a descriptor from the first of
// sources that opens one (each returns the lowest free descriptor, or -1), so no
// file opened later takes its place; with 1 closed, std::cout writes nowhere.
// Done at start, before any file is opened.
using DescriptorSource = int (*)();
void holdStandardDescriptors(std::initializer_list<DescriptorSource> sources);
// The sources used at start, in this order: /dev/null, and where it cannot be
// opened (an empty /dev), a descriptor that only holds its number.
int openNullDevice();
int openNumberHolder();

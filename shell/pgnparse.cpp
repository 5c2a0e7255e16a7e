#include "shell/pgnparse.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "board/board.h"
#include "shell/basic_stuff.h"
#include "shell/stringtools.h"

std::map<std::string, std::string> resultMap;

const char* const TOKEN_TOO_LONG = "Token longer than 1048576 characters.";
const char* const TOO_MANY_TAG_PAIRS = "Game with more than 1000 tag pairs.";

namespace {

// Appends c to a token while it is within MAX_TOKEN_LENGTH; false past it.
bool appendBounded(std::string& work, int c) {
    if (work.size() >= MAX_TOKEN_LENGTH) return false;
    work += static_cast<char>(c);
    return true;
}

constexpr std::size_t BUFFER_SIZE = 1 << 16;

// "C" character classes on byte values: nothing above 127 is a letter, digit or blank.
bool isDigitC(int c) { return c >= '0' && c <= '9'; }
bool isAlphaC(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAlnumC(int c) { return isDigitC(c) || isAlphaC(c); }
bool isSpaceC(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isContChar(int c) { return isAlnumC(c) || (c != 0 && std::strchr("+_#=:-", c) != nullptr); }

}  // namespace

bool setUpGameStart(Board* board, const std::map<std::string, std::string>& tags) {
    auto fen = tags.find("FEN");
    if (fen == tags.end()) {
        board->initialize();
        return true;
    }
    std::string text = fen->second;
    return board->setupFEN(text);
}

bool IS_CONT_CHAR(char c) { return isContChar(static_cast<unsigned char>(c)); }

PGNParser* PGNParser::getHandle() {
    static PGNParser parser;
    return &parser;
}

PGNParser::PGNParser()
    : line(1),
      input(nullptr),
      resultMapFilled(false),
      gameResult(WHITE_WON),
      board(Board::getHandle()),
      created(false),
      fileOpen(false),
      verbose(false),
      bufPos(0),
      bufLen(0),
      inputEnded(true),
      pushed(NOTHING_PUSHED),
      tooLongAtEnd(false),
      openVariations(0) {}

PGNParser::~PGNParser() {
    closeInput();
    if (verbose) errorLog.close();
}

void PGNParser::closeInput() {
    inputHold.release();
    if (input) std::fclose(input);
    input = nullptr;
    bufPos = bufLen = 0;
    inputEnded = true;
    pushed = NOTHING_PUSHED;
}

bool PGNParser::create(const char* logName, const std::function<void(OutFile&)>& judge) {
    initResultMap();
    created = true;
    verbose = false;
    if (!logName) return true;
    // Reading goes on without a log that cannot be made; only the protocol is lost.
    if (!errorLog.openKept(logName, WriteMode::Truncate)) return false;
    if (judge) judge(errorLog);
    if (!errorLog.emptyFile()) {
        errorLog.close();
        return false;
    }
    verbose = true;
    return true;
}

void PGNParser::initResultMap() {
    if (resultMapFilled) return;
    resultMap["1-0"] = "W";
    resultMap["0-1"] = "B";
    resultMap["1/2-1/2"] = "R";
    resultMapFilled = true;
}

void PGNParser::assure_created() {
    if (!created) {
        std::cout << "ERROR IN PGNPARSE: use create first." << std::endl;
        std::exit(1);
    }
}

void PGNParser::openPGNFile(const char* name, const std::function<void()>& judge) {
    assure_created();
    closeInput();
    current.kind = TK_EOF;  // nothing of the previous file is left to read
    // Read only; a directory, device or FIFO is no game file.
    if (!isRegularFile(name) || !(input = std::fopen(name, "rb")))
        throw ParseErrorException("File not found.", PGN_FILE);
    try {
        inputHold.hold(name, fileno(input));
        if (judge) judge();
    } catch (...) {
        closeInput();
        throw;
    }
    buffer.resize(BUFFER_SIZE);
    inputEnded = false;
    fileOpen = true;
    line = 1;
    getToken();
    readGame();
}

void PGNParser::openText(const std::string& text) {
    closeInput();
    buffer.assign(text.begin(), text.end());
    bufLen = buffer.size();
    fileOpen = true;
    line = 1;
    getToken();
}

void PGNParser::nextGame() {
    assure_created();
    if (!fileOpen) throw ParseErrorException("No PGN file open.", PGN_FILE);
    if (end_of_pgn_db()) throw ParseErrorException("No more games in database.", PGN_FILE);
    readGame();
}

bool PGNParser::end_of_pgn_db() {
    assure_created();
    return current.kind == TK_EOF;
}

// ---- tokenizer ----

bool PGNParser::fillBuffer() {
    if (inputEnded || !input) return false;
    bufLen = std::fread(buffer.data(), 1, buffer.size(), input);
    bufPos = 0;
    if (bufLen == 0) {
        inputEnded = true;  // end of file or a read error alike
        return false;
    }
    return true;
}

int PGNParser::readChar() {
    if (pushed != NOTHING_PUSHED) {
        int c = pushed;
        pushed = NOTHING_PUSHED;
        return c;
    }
    for (;;) {
        if (bufPos >= bufLen && !fillBuffer()) return -1;
        const int c = static_cast<unsigned char>(buffer[bufPos++]);
        if (c != '\r') return c;
        // CRLF and CR-only files read like LF files, strings and line counts too.
        if (bufPos >= bufLen && !fillBuffer()) return '\n';
        if (buffer[bufPos] != '\n') return '\n';
    }
}

std::string PGNParser::tokenKindName() const {
    static const char* const names[] = {"STRING", "INTEGER", ".", "*",      "[",      "]",
                                        "(",      ")",       "<", ">",      "NAG",    "SYMBOL",
                                        "GAME_TERMINATION"};
    if (current.kind >= 0 && current.kind <= TK_GAME_TERMINATION) return names[current.kind];
    return "???";
}

// Appends characters while more() holds; the one that ends the run is read again
// by the next call. A token that ends at the end of the file is kept (the next
// call sees the end).
bool PGNParser::readRun(std::string& work, bool (*more)(int)) {
    bool fits = true;
    int d = readChar();
    while (more(d)) {
        fits = appendBounded(work, d) && fits;
        d = readChar();
    }
    if (d >= 0) putBack(d);
    if (!fits) markTooLong(d < 0);
    return fits;
}

// Not raised here: the token after a tag pair or a game's result belongs to what
// follows, so the error is the grammar's, at the token's place.
void PGNParser::markTooLong(bool atEnd) {
    current.kind = TK_TOO_LONG;
    tooLongAtEnd = atEnd;
}

// The reader stands after the token, at a token no rule takes (at the end of the
// file: the end), as after any other token that breaks the grammar. The line is
// still the token's: nothing was read since.
void PGNParser::raiseTooLong() {
    current.kind = tooLongAtEnd ? TK_EOF : TK_BAD;
    boundExceeded(TOKEN_TOO_LONG);
}

// The rest of a game runs to its result marker outside variations; a game that
// lacks one ends where the next game's tag pairs begin ("[" is no token of moves).
void PGNParser::skipRestOfGame(bool inTags) {
    bool inPair = false;
    int depth = openVariations;
    for (;; getToken()) {
        const int kind = current.kind;
        if (kind == TK_EOF) return;
        if (inTags) {
            if (kind == TK_OPEN_BRACKET)
                inPair = true;
            else if (kind == TK_CLOSE_BRACKET)
                inPair = false;
            else if (!inPair)
                inTags = false;  // the moves begin
            if (inTags) continue;
        }
        if (kind == TK_OPEN_BRACKET) return;
        if (kind == TK_OPEN_PAREN) {
            ++depth;
        } else if (kind == TK_CLOSE_PAREN) {
            if (depth > 0) --depth;
        } else if ((kind == TK_GAME_TERMINATION || kind == TK_ASTERISK) && depth == 0) {
            getToken();
            return;
        }
    }
}

void PGNParser::boundExceeded(const char* message) {
    if (verbose) {
        errorLog << "PARSE-FEHLER" << '\n';
        errorLog << "lineno    = " << line << '\n';
        errorLog << "-> " << message << '\n';
    }
    throw ParseErrorException(message, PGN_GRAMMAR);
}

void PGNParser::getToken() {
    std::string work;
    bool inBrace = false, inLine = false, inString = false;
    bool stringFits = true;
    for (;;) {
        int c = readChar();
        if (c < 0) {
            if (stringFits)
                current.kind = TK_EOF;
            else
                markTooLong(true);
            return;
        }
        const bool lineEnd = c == '\n';
        if (lineEnd) ++line;
        if (inBrace) {
            if (c == '}') inBrace = false;
            continue;
        }
        if (inLine) {
            if (lineEnd) inLine = false;
            continue;
        }
        if (inString) {
            if (c == '"') {
                if (!stringFits) return markTooLong(false);
                current.kind = TK_STRING;
                current.text = work;
                return;
            }
            stringFits = appendBounded(work, c) && stringFits;
            continue;
        }
        switch (c) {
            case '"': inString = true; work.clear(); continue;
            case '(': current.kind = TK_OPEN_PAREN; return;
            case ')': current.kind = TK_CLOSE_PAREN; return;
            case '*': current.kind = TK_ASTERISK; return;
            case '.': current.kind = TK_PERIOD; return;
            case '<': current.kind = TK_LESS; return;
            case '>': current.kind = TK_GREATER; return;
            case '[': current.kind = TK_OPEN_BRACKET; return;
            case ']': current.kind = TK_CLOSE_BRACKET; return;
            case ';': inLine = true; continue;
            case '{': inBrace = true; continue;
            default: break;
        }
        if (isSpaceC(c)) continue;
        if (isDigitC(c))
            readNumberToken(c);
        else if (isAlphaC(c))
            readSymbolToken(c);
        else if (c == '$')
            readGlyphToken();
        else
            current.kind = TK_BAD;
        return;
    }
}

// Digits alone are a move number; with symbol characters or '/' a result or a symbol.
void PGNParser::readNumberToken(int first) {
    std::string work(1, static_cast<char>(first));
    if (!readRun(work, [](int d) { return isContChar(d) || d == '/'; })) return;
    if (work.find_first_not_of("0123456789") == std::string::npos) {
        current.kind = TK_INTEGER;
        current.text = work;
        return;
    }
    auto it = resultMap.find(work);
    if (it != resultMap.end()) {
        current.kind = TK_GAME_TERMINATION;
        current.text = it->second;
    } else {
        current.kind = TK_SYMBOL;
        current.text = work;
    }
}

void PGNParser::readSymbolToken(int first) {
    std::string work(1, static_cast<char>(first));
    if (!readRun(work, isContChar)) return;
    current.kind = TK_SYMBOL;
    current.text = work;
}

// After the '$': a letter or digit must follow.
void PGNParser::readGlyphToken() {
    const int d = readChar();
    if (d < 0) {
        current.kind = TK_EOF;
        return;
    }
    if (!isAlnumC(d)) {
        current.kind = TK_BAD;
        return;
    }
    std::string work = "$";
    work += static_cast<char>(d);
    if (!readRun(work, isAlnumC)) return;
    current.kind = TK_NAG;
    current.text = work;
}

// ---- grammar ----

void PGNParser::match(int kind) {
    if (current.kind == kind) {
        getToken();
        return;
    }
    if (current.kind == TK_TOO_LONG) raiseTooLong();
    if (verbose) {
        errorLog << "PARSE-FEHLER" << '\n';
        errorLog << "tokid     = " << kind << '\n';
        errorLog << "lineno    = " << line << '\n';
        errorLog << "lookahead = " << tokenKindName() << '\n';
    }
    throw ParseErrorException("No match.", PGN_GRAMMAR);
}

void PGNParser::readGame() {
    tags.clear();
    moves.clear();
    openVariations = 0;
    bool inTags = true;
    // The log is written in one go per game, also when the game fails.
    try {
        // Every pair counts, repeated or skipped: the map alone would not end the section.
        for (int pairs = 1; current.kind == TK_OPEN_BRACKET; ++pairs) {
            if (pairs > MAX_TAG_PAIRS) boundExceeded(TOO_MANY_TAG_PAIRS);
            parseTagPair();
        }
        inTags = false;
        if (verbose) dumpTagList();
        parseGameBody();
    } catch (const ParseErrorException&) {
        if (verbose) errorLog.flush();
        // No game is made of the rest of a broken one, and none after it is lost.
        skipRestOfGame(inTags);
        throw;
    }
    if (verbose) errorLog.flush();
}

void PGNParser::parseTagPair() {
    try {
        match(TK_OPEN_BRACKET);
        std::string name = current.text;
        match(TK_SYMBOL);
        std::string value = current.text;
        match(TK_STRING);
        match(TK_CLOSE_BRACKET);
        tags[name] = value;
    } catch (const ParseErrorException&) {
        if (verbose) {
            errorLog << "-> WARNING: Couldn" << '\xB4' << "t read tagpair in line " << line << '\n';
            errorLog << "-> SKIPPING" << '\n';
        }
        getToken();
        while (current.kind != TK_CLOSE_BRACKET) {
            if (current.kind == TK_EOF) throw;
            getToken();
        }
        match(TK_CLOSE_BRACKET);
    }
}

void PGNParser::dumpTagList() {
    const char* dashes = "------------------------------------";
    errorLog << dashes << '\n';
    errorLog << "             taglist" << '\n';
    errorLog << dashes << '\n';
    errorLog << '\n';
    for (const auto& t : tags) errorLog << "[" << t.first << " ---> " << t.second << "]" << '\n';
}

void PGNParser::parseGameBody() {
    // Moves played on a position other than the game's would be nonsense.
    if (!setUpGameStart(board, tags)) throw ParseErrorException("FEN tag not recognized.", PGN_GRAMMAR);
    board->gen(0, true);
    parseMoveText();

    std::string resultText;
    if (current.kind == TK_ASTERISK) {
        gameResult = UNFINISHED;
        resultText = "*";
    } else {
        resultText = current.text;
        if (resultText == "W")
            gameResult = WHITE_WON;
        else if (resultText == "B")
            gameResult = BLACK_WON;
        else if (resultText == "R")
            gameResult = DRAWN;
    }
    if (verbose) errorLog << "====> RESULT " << resultText << '\n';
    match(current.kind == TK_ASTERISK ? TK_ASTERISK : TK_GAME_TERMINATION);
}

void PGNParser::parseMoveText() {
    for (;;) {
        if (current.kind == TK_INTEGER)
            parseMoveNumber();
        else if (current.kind != TK_SYMBOL)
            return;
        parseSanMove();
        while (current.kind == TK_NAG) match(TK_NAG);
        if (current.kind == TK_OPEN_PAREN) parseRAVs(1);
    }
}

void PGNParser::parseMoveNumber() {
    const long long n = readLong(current.text);  // saturates on a long digit run
    if (n != board->nMoves() / 2 + 1 && verbose) errorLog << "-> Wrong move number indication." << '\n';
    match(TK_INTEGER);
    while (current.kind == TK_PERIOD) match(TK_PERIOD);
}

void PGNParser::parseSanMove() {
    if (current.kind == TK_TOO_LONG) raiseTooLong();  // its text is not the move's
    int code = SAN_FOUND;
    const Move m = sanToMove(current.text, code, board);
    if (verbose)
        errorLog << "MOVE NO#: " << board->nMoves() << "     " << m.toString() << "               [lineno=" << line
                 << "]" << '\n';
    switch (code) {
        case SAN_FOUND: break;
        case SAN_SYNTAX_ERROR: throw ParseErrorException("Syntax Error in SAN-Move.", PGN_MOVE);
        case SAN_NO_SUCH_MOVE: throw ParseErrorException("SAN-Move not possible.", PGN_MOVE);
        case SAN_AMBIGUOUS: throw ParseErrorException("Move is ambiguous.", PGN_MOVE);
        default: throw ParseErrorException("SAN-Move error.", PGN_MOVE);
    }
    // The game history has room for this many plies from the start position.
    if (board->gameFull()) throw ParseErrorException(GAME_FULL_MESSAGE, PGN_MOVE);
    board->makemove(m);
    moves.push_back(m);
    board->gen(0, true);
    match(TK_SYMBOL);
}

void PGNParser::parseRAVs(int level) {
    if (level > MAX_RAV_DEPTH) throw ParseErrorException("Variations nested more than 64 deep.", PGN_GRAMMAR);
    do {
        match(TK_OPEN_PAREN);
        ++openVariations;
        skipRAV(level);
        match(TK_CLOSE_PAREN);
        --openVariations;
    } while (current.kind == TK_OPEN_PAREN);
}

void PGNParser::skipRAV(int level) {
    for (;;) {
        if (current.kind == TK_OPEN_PAREN)
            parseRAVs(level + 1);
        else if (current.kind == TK_EOF)
            throw ParseErrorException("Unexpected end of file in RAV.", PGN_GRAMMAR);
        else if (current.kind == TK_CLOSE_PAREN)
            return;
        else if (current.kind == TK_TOO_LONG)
            raiseTooLong();
        else
            getToken();
    }
}

// The PGN reader: a tokenizer of its own and a recursive-descent grammar that
// plays every game it reads on the global Board.
#pragma once
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "board/move.h"
#include "shell/basic_stuff.h"

class Board;

// PGNParser::getGameResult: the result marker of the game read.
enum : int {
    WHITE_WON = 0,  // "1-0", also before the first game
    BLACK_WON = 1,  // "0-1"
    DRAWN = 2,      // "1/2-1/2"
    UNFINISHED = 3  // "*"
};

// Token kinds.
enum {
    TK_STRING = 0,
    TK_INTEGER = 1,
    TK_PERIOD = 2,
    TK_ASTERISK = 3,
    TK_OPEN_BRACKET = 4,
    TK_CLOSE_BRACKET = 5,
    TK_OPEN_PAREN = 6,
    TK_CLOSE_PAREN = 7,
    TK_LESS = 8,
    TK_GREATER = 9,
    TK_NAG = 10,
    TK_SYMBOL = 11,
    TK_GAME_TERMINATION = 12,
    TK_EOF = 13,
    TK_BAD = 14,
    // A token over MAX_TOKEN_LENGTH, read past unkept; the grammar raises
    // TOKEN_TOO_LONG where it meets one, so it fails the game it stands in.
    TK_TOO_LONG = 15
};

struct Token {
    Token() : kind(TK_EOF) {}
    std::string text;
    int kind;
};

// The codes of ParseErrorException.
enum : int {
    PGN_GRAMMAR = 1,  // the text breaks the grammar, or a game's FEN tag is no position
    PGN_MOVE = 2,     // a move that cannot be read or played
    PGN_FILE = 3      // no file, or no game left in it
};

class ParseErrorException {
public:
    ParseErrorException(const char* msg, int c) : message(msg), code(c) {}
    const char* what() const { return message; }

    const char* message;  // always a literal of the program
    int code;
};

// May the character continue a symbol?
bool IS_CONT_CHAR(char c);

// Variations nest at most this deep; deeper ones are a parse error.
constexpr int MAX_RAV_DEPTH = 64;
// A string, symbol, number or glyph may be this long, far beyond any real tag or
// move; a longer one is read past unkept and is a parse error (TOKEN_TOO_LONG).
constexpr std::size_t MAX_TOKEN_LENGTH = 1 << 20;
extern const char* const TOKEN_TOO_LONG;
// A game may have this many tag pairs (repeated and skipped ones count too), far
// beyond any real game; one more is a parse error (TOO_MANY_TAG_PAIRS).
constexpr int MAX_TAG_PAIRS = 1000;
extern const char* const TOO_MANY_TAG_PAIRS;

class PGNParser {
public:
    static PGNParser* getHandle();

    // Sets the reader up; with a log name the error log is written (verbose).
    // A log that cannot be created leaves the reader working with its log off.
    // A judge sees the log opened, before it is emptied; what it throws leaves
    // nothing of a log the open made, and the log off.
    bool create(const char* logName = nullptr, const std::function<void(OutFile&)>& judge = nullptr);
    void initResultMap();
    // Opens the file (read only) and reads its first game onto the Board. A judge
    // sees the file opened (inputFileId) before anything is read; what it throws
    // leaves the reader with no file to read.
    void openPGNFile(const char* name, const std::function<void()>& judge = nullptr);
    // The file being read, or false when none is open.
    bool inputFileId(FileId& id) const { return input && fileIdOfFd(fileno(input), id); }
    void nextGame();
    bool end_of_pgn_db();
    std::map<std::string, std::string>& getTagList() { return tags; }
    std::vector<Move>& getMoveList() { return moves; }
    int getGameResult() const { return gameResult; }
    bool isVerbose() const { return verbose; }
    // The error log's stream, open or not, which create opens again.
    const OutFile& errorLogFile() const { return errorLog; }

    // ---- tokenizer ----
    void getToken();
    std::string tokenKindName() const;
    const Token& currentToken() const { return current; }
    int lineNumber() const { return line; }
    // Tokenizes a text instead of a file, from its first token on (tokenizer tests).
    void openText(const std::string& text);

    ~PGNParser();

private:
    PGNParser();
    PGNParser(const PGNParser&) = delete;
    PGNParser& operator=(const PGNParser&) = delete;

    void assure_created();
    void match(int kind);
    void readGame();
    void parseTagPair();
    void parseGameBody();
    void parseMoveText();
    void parseMoveNumber();
    void parseSanMove();
    void parseRAVs(int level);
    void skipRAV(int level);
    void dumpTagList();
    void closeInput();

    // Buffered bytes of the input, each line end (LF, CR LF or CR) as one LF; -1 at the end.
    int readChar();
    void putBack(int c) { pushed = c; }
    // False when the run went past MAX_TOKEN_LENGTH: it is read to its end, unkept.
    bool readRun(std::string& work, bool (*more)(int));
    // The over-long token just read past becomes the current token.
    void markTooLong(bool atEnd);
    // Raised where the grammar meets a TK_TOO_LONG token.
    [[noreturn]] void raiseTooLong();
    // After an error in a game: reads past the rest of it, so that the next reading
    // begins with the next game; `inTags` when the error came before its moves.
    void skipRestOfGame(bool inTags);
    // Logs the message with the line and raises it (the reader's own bounds).
    [[noreturn]] void boundExceeded(const char* message);
    // The tokens that run over several characters, from their first one on.
    void readNumberToken(int first);
    void readSymbolToken(int first);
    void readGlyphToken();
    bool fillBuffer();

    Token current;
    int line;
    std::FILE* input;
    ReadHold inputHold;  // no writer writes over the file being read
    bool resultMapFilled;
    std::map<std::string, std::string> tags;
    std::vector<Move> moves;
    int gameResult;
    Board* board;
    bool created;
    bool fileOpen;
    OutFile errorLog;
    bool verbose;

    std::vector<char> buffer;
    std::size_t bufPos;
    std::size_t bufLen;
    bool inputEnded;
    // The put-back character; readChar gives -1 at the end, so this is no character.
    static constexpr int NOTHING_PUSHED = -2;
    int pushed;
    bool tooLongAtEnd;  // the TK_TOO_LONG token ran to the end of the input
    int openVariations;  // of the game being read, where an error leaves it
};

// Sets up a game's start position: its "FEN" tag, else the initial position.
// False when the FEN tag is not a position.
bool setUpGameStart(Board* board, const std::map<std::string, std::string>& tags);

// The process-wide result-marker map: "1-0" -> "W", "0-1" -> "B", "1/2-1/2" -> "R".
extern std::map<std::string, std::string> resultMap;

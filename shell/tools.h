// The test tools: the EPD suite runner and the move-ordering test.
#pragma once
#include <fstream>
#include <string>
#include <vector>

#include "board/move.h"
#include "shell/stringtools.h"

class Board;

// What the moves of an EPD line are: to avoid ("am") or the best ones ("bm").
enum : int { EPD_NO_MOVES = 0, EPD_AVOID_MOVES = 1, EPD_BEST_MOVES = 2 };

// Sets the Board up from the four position fields of an EPD line (half-move clock 0,
// move number 1) and collects its "id" and its "am" or "bm" moves with their kind;
// EPD_NO_MOVES when it has neither. False when the position, an operation or a
// listed move cannot be read.
bool parseEPDLine(std::string line, std::string& id, int& kind, std::vector<Move>& moves, Board* b);

// Opens a regular file for reading: a directory, a FIFO or a missing file gives false.
bool openRegularFile(const std::string& path, std::ifstream& in);

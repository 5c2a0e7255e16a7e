// Builds the KPK endgame database with the engine's own generator: mkkedb <output path>
#include <iostream>

#include "board/board.h"
#include "search/kedb.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: mkkedb <output path>" << std::endl;
        return 2;
    }
    Board::getHandle();
    return KEDB::getHandle()->create_kpk_db(argv[1]) ? 0 : 1;
}

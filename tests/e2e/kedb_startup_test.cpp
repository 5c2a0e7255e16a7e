// The engine's start-up with and without the KPK table beside it.
#include <gtest/gtest.h>

#include <string>

#include "support/dral_run.h"

namespace {

// Without "kedb.kpk" the engine stops before its banner.
TEST(KedbFile, MissingFileEndsTheProcess) {
    const std::string dir = dral_test::makeScratchDir("kedb-missing", false);
    dral_test::RunResult r = dral_test::runDral(dir, "quit\n");
    EXPECT_EQ(r.exitCode, 1);
    const std::string bangs(47, '!');
    std::string expected = "Loading kedb.kpk ... \n" + bangs + "\nERROR in kedb\nCouldn't open kedb.kpk\n" +
                           "Dral can't play with full strength now ... \n" + bangs + "\n";
    EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("DRAL> "), std::string::npos);
}

TEST(KedbFile, StartUpLoadsTheFile) {
    const std::string dir = dral_test::makeScratchDir("kedb-load");
    dral_test::RunResult r = dral_test::runDral(dir, "quit\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("Loading kedb.kpk ... OK\n\n"), std::string::npos) << r.out;
}

}  // namespace

// The helpers of dral_run.h under their own names, for the tests that run the binary.
#pragma once
#include "support/dral_run.h"

using dral_test::after;
using dral_test::answer;
using dral_test::countOf;
using dral_test::fileExists;
using dral_test::makeScratchDir;
using dral_test::readFile;
using dral_test::RunResult;
using dral_test::runDral;
using dral_test::runOnFile;
using dral_test::testName;
using dral_test::writeFile;

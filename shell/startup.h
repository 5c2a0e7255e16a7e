// Process start-up and the console front end.
#pragma once

// Builds the process-wide objects in their fixed order (their lines go to standard output).
void startUp();
// The console banner, through the output stream.
void title();
// The game-over line for a status word (call with GAMOV set).
void dumpStatus(int status);
// What main does after start-up; returns main's exit code.
int runMain(int argc, char** argv);

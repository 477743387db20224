#pragma once
// quillon-cli: the program's jobs from a terminal.  Parses the command line and runs one command;
// returns the exit status (session.h).
int RunCli(int argc, char** argv);

#pragma once

#include <string>

// Stand-in for the R host in the standalone build: what the library printed
// through Rprintf, and a switch for the next interrupt poll.

// Returns everything printed since the last call and forgets it.
std::string takePrinted();

// Makes the next interrupt poll report a pending interrupt.
void requestInterrupt();

// The machine's parallel ports by number, LPT1 to LPT16, and the names that
// designate them.
#pragma once

constexpr int kLptPortCount = 16;  // LPT1 to LPT16

constexpr bool LptNumberValid(int lpt) { return lpt >= 1 && lpt <= kLptPortCount; }

// The port number (1 to 16) that a port name designates, 0 for none: "LPT" in
// any letter case, then a decimal number read by the C atoi rules (leading
// white space and a sign allowed, reading stops at the first non-digit).
int LptPortNumberFromName(const char* portName);

// Why ports are missing or can't be used, and which way each port is
// reached, one note per reason, for a tool to show: a device passed over
// for want of permission, a port another driver or program holds, no
// parallel port at all, direct port I/O refused and why, the path a port
// takes. What discovery and the one grant of port access found stays for
// the process; what a run met (a refused claim) lasts until the next run.
#pragma once

#include <cstddef>

struct LptAccessNote {
    int lpt;           // the port the note is about (1 to 16), 0 for none in particular
    char subject[32];  // "/dev/parport0", "LPT1"
    char text[192];
};
size_t LptAccessNoteCount();
// Null past the end; valid until the next configuration run.
const LptAccessNote* LptAccessNoteAt(size_t i);

// For the back end: adds one note; one already there is not repeated. A
// lasting note stays for the process, the others until the next run
// (LptForgetRunNotes). Past the table's room, notes are dropped.
void LptNote(int lpt, const char* subject, const char* text, bool lasting);
void LptForgetRunNotes();

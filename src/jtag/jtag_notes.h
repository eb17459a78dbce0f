// Why the JTAG back end chose or passed over each adapter in the last
// configuration run, and what ended an operation since: the module turns
// them into its access notes.
#pragma once

struct JtagAccessNote {
    unsigned tap;       // the TAP index (0 to 3) the note was made for
    char subject[64];   // "jtag<tap>" for the TAP itself, else the adapter passed over
    char text[160];     // the reason, naming only what was observed
};

// The notes in the order they were made; JtagAccessNoteAt gives null past
// the end. A new configuration run (the enumeration of TAP 0) starts over.
unsigned JtagAccessNoteCount();
const JtagAccessNote* JtagAccessNoteAt(unsigned i);

// For the back end and its adapters: adds a note (the same subject and text
// are kept once, at the first TAP that met them; past the table's room, notes
// are dropped).
void JtagNote(int tap, const char* subject, const char* text);
// The note of what ended the last failed operation on `tap`: each failure
// replaces the one before, so a long session keeps one per TAP.
void JtagNoteFailure(int tap, const char* text);
void JtagNotesClear();

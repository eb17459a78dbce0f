#include "jtag/jtag_notes.h"

#include <cstdio>
#include <cstring>

namespace {

// Four TAPs, each with the adapter it uses or the few it passed over.
constexpr unsigned kMaxNotes = 32;
constexpr const char* kFailurePrefix = "last failure: ";

JtagAccessNote notes[kMaxNotes];
unsigned noteCount = 0;

void Fill(JtagAccessNote& note, int tap, const char* subject, const char* text) {
    note.tap = static_cast<unsigned>(tap);
    std::snprintf(note.subject, sizeof note.subject, "%s", subject);
    std::snprintf(note.text, sizeof note.text, "%s", text);
}

bool IsFailure(const JtagAccessNote& note) {
    return std::strncmp(note.text, kFailurePrefix, std::strlen(kFailurePrefix)) == 0;
}

}  // namespace

unsigned JtagAccessNoteCount() { return noteCount; }

const JtagAccessNote* JtagAccessNoteAt(unsigned i) { return i < noteCount ? &notes[i] : nullptr; }

void JtagNote(int tap, const char* subject, const char* text) {
    JtagAccessNote note;
    Fill(note, tap, subject, text);
    for (unsigned i = 0; i < noteCount; ++i) {
        // A reason about an adapter (the library missing, say) is the same
        // whichever TAP met it: kept once.
        if (std::strcmp(notes[i].subject, note.subject) == 0 && std::strcmp(notes[i].text, note.text) == 0) return;
    }
    if (noteCount < kMaxNotes) notes[noteCount++] = note;
}

void JtagNoteFailure(int tap, const char* text) {
    char subject[sizeof(JtagAccessNote::subject)];
    char full[sizeof(JtagAccessNote::text)];
    std::snprintf(subject, sizeof subject, "jtag%d", tap);
    std::snprintf(full, sizeof full, "%s%s", kFailurePrefix, text);
    for (unsigned i = 0; i < noteCount; ++i) {
        if (notes[i].tap == static_cast<unsigned>(tap) && IsFailure(notes[i])) {
            Fill(notes[i], tap, subject, full);
            return;
        }
    }
    JtagNote(tap, subject, full);
}

void JtagNotesClear() { noteCount = 0; }

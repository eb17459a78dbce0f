#include "lpt/lpt_notes.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kMaxNotes = 48;
struct KeptNote {
    LptAccessNote note;
    bool lasting;
};
std::array<KeptNote, kMaxNotes> notes;
size_t noteCount = 0;

}  // namespace

void LptNote(int lpt, const char* subject, const char* text, bool lasting) {
    if (text == nullptr || *text == '\0' || noteCount == kMaxNotes) return;
    for (size_t i = 0; i < noteCount; ++i) {
        if (notes[i].note.lpt == lpt && std::strcmp(notes[i].note.text, text) == 0) return;
    }
    KeptNote& kept = notes[noteCount++];
    kept.note.lpt = lpt;
    std::snprintf(kept.note.subject, sizeof kept.note.subject, "%s", subject != nullptr ? subject : "");
    std::snprintf(kept.note.text, sizeof kept.note.text, "%s", text);
    kept.lasting = lasting;
}

void LptForgetRunNotes() {
    size_t kept = 0;
    for (size_t i = 0; i < noteCount; ++i) {
        if (notes[i].lasting) notes[kept++] = notes[i];
    }
    noteCount = kept;
}

size_t LptAccessNoteCount() { return noteCount; }

const LptAccessNote* LptAccessNoteAt(size_t i) { return i < noteCount ? &notes[i].note : nullptr; }

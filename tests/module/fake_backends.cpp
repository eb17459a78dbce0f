#include "fake_backends.h"

#include "diag/diag_backend.h"
#include "jtag/jtag_backend.h"
#include "lpt/lpt_backend.h"
#include "module/device_table.h"
#include "sim/sim_backend.h"

namespace fake {

Backends& State() {
    static Backends state;
    return state;
}

int EndOfList(int, unsigned, Found*) { return kEnumEndOfList; }

std::vector<Call> Backends::Enumerations() const {
    std::vector<Call> out;
    for (const Call& c : calls) {
        if (c.op.find("Enumerate") != std::string::npos) out.push_back(c);
    }
    return out;
}

namespace {

int Enumerate(const char* name, Script& script, int first, unsigned index, BackendHandle* handle, int* type,
              int* address, int* ports) {
    State().calls.push_back({name, first, index});
    Found device{};
    const int status = script(first, index, &device);
    if (status == kEnumDevice) {
        *handle = device.handle;
        *type = device.type;
        *address = device.address;
        *ports = device.ports;
    }
    return status;
}

int Log(const char* name, BackendHandle h, long long b = 0, long long c = 0, long long d = 0) {
    State().calls.push_back({name, static_cast<long long>(h), b, c, d});
    return State().status;
}

}  // namespace
}  // namespace fake

using fake::Log;
using fake::State;

#define QX_FAKE_BACKEND(Prefix, script)                                                                        \
    int Prefix##Enumerate(int first, unsigned index, BackendHandle* h, int* t, int* a, int* p) {               \
        return fake::Enumerate(#Prefix "Enumerate", State().script, first, index, h, t, a, p);                 \
    }                                                                                                          \
    int Prefix##ReadMem(BackendHandle h, int port, int address, int length, uint8_t*) {                        \
        return Log(#Prefix "ReadMem", h, port, address, length);                                               \
    }                                                                                                          \
    int Prefix##WriteMem(BackendHandle h, int port, int address, int length, const uint8_t*) {                 \
        return Log(#Prefix "WriteMem", h, port, address, length);                                              \
    }                                                                                                          \
    int Prefix##ReadReg(BackendHandle h, int port, int reg, uint16_t* value) {                                 \
        *value = State().readValue;                                                                            \
        return Log(#Prefix "ReadReg", h, port, reg);                                                           \
    }                                                                                                          \
    int Prefix##WriteReg(BackendHandle h, int port, int reg, uint16_t value) {                                 \
        return Log(#Prefix "WriteReg", h, port, reg, value);                                                   \
    }

QX_FAKE_BACKEND(Sim, sim)
QX_FAKE_BACKEND(Lpt, lpt)
QX_FAKE_BACKEND(Diag, diag)
QX_FAKE_BACKEND(Jtag, jtag)

uint32_t LptInit() {
    State().calls.push_back({"LptInit"});
    return 0x5;
}
void LptSelectCable(int cableType) { State().cableType = cableType; }
void LptUsePorts(uint32_t portMask) { State().usedPorts = portMask; }
size_t LptAccessNoteCount() { return State().lptNotes.size(); }
const LptAccessNote* LptAccessNoteAt(size_t i) { return i < State().lptNotes.size() ? &State().lptNotes[i] : nullptr; }
bool DiagAccessNoteAt(size_t i, DiagNote* note) {
    if (i >= State().diagNotes.size()) return false;
    *note = State().diagNotes[i];
    return true;
}
unsigned JtagAccessNoteCount() { return static_cast<unsigned>(State().jtagNotes.size()); }
const JtagAccessNote* JtagAccessNoteAt(unsigned i) {
    return i < State().jtagNotes.size() ? &State().jtagNotes[i] : nullptr;
}
void LptReleasePortAccess() { State().calls.push_back({"LptReleasePortAccess"}); }

int DiagMacReadReg(BackendHandle h, int offset, uint32_t* value) {
    *value = State().macValue;
    return Log("DiagMacReadReg", h, offset);
}
int DiagMacWriteReg(BackendHandle h, int offset, uint32_t value) { return Log("DiagMacWriteReg", h, offset, value); }
void DiagCloseAll() { State().calls.push_back({"DiagCloseAll"}); }

int JtagRawReset(BackendHandle handle) {
    return Log("JtagRawReset", handle);
}
int JtagRawIr(BackendHandle handle, const uint8_t*, int tdiLength, int bits, uint8_t*, int tdoLength) {
    return Log("JtagRawIr", handle, tdiLength, bits, tdoLength);
}
int JtagRawDr(BackendHandle handle, const uint8_t*, int tdiLength, int bits, uint8_t*, int, int timeoutMs) {
    return Log("JtagRawDr", handle, tdiLength, bits, timeoutMs);
}

// Scripted stand-ins for the four back ends: every call is logged, and each
// back end's enumerate answers from a script.
#pragma once

#include "contract/backend.h"
#include "diag/diag_backend.h"
#include "jtag/jtag_notes.h"
#include "lpt/lpt_backend.h"
#include "lpt/lpt_notes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fake {

struct Call {
    std::string op;  // "SimEnumerate", "LptReadReg", "DiagMacWriteReg", ...
    long long a = 0, b = 0, c = 0, d = 0;
    bool operator==(const Call& o) const { return op == o.op && a == o.a && b == o.b && c == o.c && d == o.d; }
};

struct Found {
    BackendHandle handle;
    int type, address, ports;
};

// An enumerate script: the status for (first, index), with the device it
// returns when the status is 0.
using Script = std::function<int(int first, unsigned index, Found* device)>;

// A script that ends the list at once.
int EndOfList(int, unsigned, Found*);

struct Backends {
    Script sim = EndOfList, lpt = EndOfList, diag = EndOfList, jtag = EndOfList;
    std::vector<Call> calls;
    uint16_t readValue = 0x1234;
    uint32_t macValue = 0x89ABCDEF;
    int status = 0;  // what every register, memory and MAC operation returns
    int cableType = 1;  // what the latest run handed the parallel-port back end
    int64_t usedPorts = -1;  // the port mask it handed over; -1 before any run
    std::vector<LptAccessNote> lptNotes;  // what the parallel-port back end says
    std::vector<DiagNote> diagNotes;      // what the driver client says
    std::vector<JtagAccessNote> jtagNotes;  // what the JTAG back end says
    std::vector<Call> Enumerations() const;
};

Backends& State();

}  // namespace fake

// The JTAG adapters the back end can drive, each behind the same small table
// of operations. Every call names the TAP by its TAP number (TAP index + 1,
// 1 to 4) and returns 0 for success, else a non-zero code of the adapter's
// own.
#pragma once

#include "jtag/jtag_backend.h"

#include <cstdint>

struct JtagAdapterOps {
    const char* name;
    // What the TAP's adapter is, for notes: "the vendor library's adapter
    // USB0, TAP 1", "FT2232H (0403:6010) bus 1 port 2, interface A".
    const char* (*label)(int tap);
    // Makes the adapter of `tap` ready for the calls below. A refusal leaves
    // a note with its reason; the caller then calls close and may try the
    // next adapter.
    int (*open)(int tap);
    void (*close)(int tap);
    // Interface voltage and scan clock, with the arguments the chips are
    // driven with; an adapter without the setting accepts it (with a note).
    int (*setVoltage)(int tap, int a, int b);
    int (*setFrequency)(int tap, int frequency);
    int (*reset)(int tap);
    // One instruction (ir) or data scan of 1 to 65535 bits, first bit in bit
    // 0 of tdi[0], shifting (bits + 7) / 8 bytes of tdi in and as many into
    // tdo (may be null). An adapter may hold the scan in a queue: tdi is
    // copied at once, tdo is written by the flush that runs it, so it must
    // stay valid until then. A queued scan reports 0 here and its failure at
    // the flush.
    int (*scan)(int tap, bool ir, const uint8_t* tdi, unsigned bits, uint8_t* tdo);
    // Runs what the queue holds; its result is that of the first scan that
    // failed. An adapter that runs each scan at once returns 0.
    int (*flush)(int tap);
    // True after the adapter itself failed (its transfer, the device gone),
    // until its next use: a poll stops at once then. The next use puts the
    // adapter and the TAP back in a known state (purged, TAP reset) first.
    bool (*broken)(int tap);
};

// The vendor's adapter library (its four TAPs on the adapter "USB0").
extern const JtagAdapterOps kSflAdapter;

// The adapters in the order they are tried for each TAP, closed by a null
// entry; the build lists those the system has.
extern const JtagAdapterOps* const kJtagAdapters[];

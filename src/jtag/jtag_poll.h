// The poll both the bridge and the raw data scan use: repeat a scan until the
// status it captures says done or error, the time limit passes, the adapter
// breaks, or the user interrupts.
#pragma once

#include <cstdint>

// Bits 1 and 0 of the first byte a polled scan captures: the bridge status
// word and the raw scan's tdo both carry them there.
constexpr uint8_t kJtagPollDone = 1u << 1;
constexpr uint8_t kJtagPollError = 1u << 0;

enum class JtagPollEnd { Done, Error, TimedOut, ScanFailed };

// `status()` gives the low byte of the last capture; `rescan()` runs the scan
// once more, returning 0 or the non-zero result that ends the poll
// (ScanFailed, the result kept in *scanResult). Done is tested before error,
// so a status with both set is done. The limit is measured as the unsigned
// difference of two millisecond tick readings (wrap-safe), checked after each
// rescan; an interrupt stops the poll between two whole scans.
JtagPollEnd JtagPoll(uint32_t limitMs, uint8_t (*status)(void* context), int (*rescan)(void* context),
                     void* context, int* scanResult);

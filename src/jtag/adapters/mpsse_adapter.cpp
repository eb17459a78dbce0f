// FTDI MPSSE adapters through libftdi1, as an entry of the adapter table:
// the MPSSE interfaces of every FT2232H, FT4232H and FT232H on the machine,
// in bus order, are TAP numbers 1 to 4, one chip on each interface's chain.
#include "jtag/adapters/mpsse_adapter.h"

#include "jtag/adapters/mpsse_queue.h"
#include "jtag/jtag_notes.h"
#include "platform/counter.h"

#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kTaps = 4;
constexpr int kFailed = kMpsseFailed;
constexpr uint16_t kFtdiVendor = 0x0403;
constexpr int kMaxPortDepth = 7;  // USB 3.0 hubs: at most 7 tiers below the root
// How long a read waits for the answer of a queue that has been sent: a
// full read buffer at the slowest clock (960 bytes at 458 Hz) would take
// longer, but the chips are driven at tens of kHz at least.
constexpr uint32_t kReadLimitMs = 1000;

struct Product {
    uint16_t id;
    const char* name;
    int interfaces;       // all of the chip's
    int mpsseInterfaces;  // A, then B: the ones with an engine
    unsigned readBuffer;  // bytes of answer one interface holds
};
constexpr Product kProducts[] = {
    {0x6010, "FT2232H", 2, 2, 4096},
    {0x6011, "FT4232H", 4, 2, 2048},
    {0x6014, "FT232H", 1, 1, 1024},
};
// The full-speed chip under the FT2232H's product identifier, told apart by
// its device release (bcdDevice 0x0500; the FT2232H has 0x0700): its engine
// is on interface A alone, with a 384-byte read buffer.
constexpr Product kFt2232d = {0x6010, "FT2232D", 2, 1, 384};
constexpr uint16_t kFt2232hRelease = 0x0700;
// Answer room left unused in the read buffer.
constexpr unsigned kAnswerMargin = 64;

const Product& ChipOf(const Product& product, libusb_device* device) {
    libusb_device_descriptor descriptor{};
    if (product.id == kFt2232d.id && libusb_get_device_descriptor(device, &descriptor) == 0 &&
        descriptor.bcdDevice < kFt2232hRelease)
        return kFt2232d;
    return product;
}

// One MPSSE interface of one chip, where the bus has it.
struct Place {
    const Product* product = nullptr;
    uint8_t bus = 0;
    uint8_t ports[kMaxPortDepth] = {};
    int depth = 0;
    int interface = 0;  // 0 for A
    bool operator<(const Place& o) const {
        if (bus != o.bus) return bus < o.bus;
        const int n = std::min(depth, o.depth);
        for (int i = 0; i < n; ++i) {
            if (ports[i] != o.ports[i]) return ports[i] < o.ports[i];
        }
        if (depth != o.depth) return depth < o.depth;
        return interface < o.interface;
    }
    bool operator==(const Place& o) const { return !(*this < o) && !(o < *this); }
};

struct Slot {
    ftdi_context* ftdi = nullptr;
    Place place;
    int baseKHz = 0;
    bool broken = false;
    bool needsReset = false;
    char label[64] = "no MPSSE adapter";
    mpsse::Queue queue;
};

Slot slots[kTaps];

Slot& SlotOf(int tap) { return slots[(tap - 1) & (kTaps - 1)]; }
bool ValidTap(int tap) { return tap >= 1 && tap <= kTaps; }

void Describe(const Place& place, char* text, size_t size) {
    int n = std::snprintf(text, size, "%s (%04x:%04x) bus %u port ", place.product->name, kFtdiVendor,
                          place.product->id, place.bus);
    for (int i = 0; i < place.depth && n > 0 && static_cast<size_t>(n) < size; ++i) {
        n += std::snprintf(text + n, size - static_cast<size_t>(n), i == 0 ? "%u" : ".%u", place.ports[i]);
    }
    if (n > 0 && static_cast<size_t>(n) < size) {
        std::snprintf(text + n, size - static_cast<size_t>(n), ", interface %c", 'A' + place.interface);
    }
}

void NoteAbout(int tap, const char* subject, const char* format, const char* detail) {
    char text[sizeof(JtagAccessNote::text)];
    std::snprintf(text, sizeof text, format, detail);
    JtagNote(tap - 1, subject, text);
}

// Ends the operation: the queue is dropped, the adapter marked for a purge
// and a TAP reset at its next use, and the reason kept.
int Fail(Slot& slot, int tap, const char* format, ...) __attribute__((format(printf, 3, 4)));
int Fail(Slot& slot, int tap, const char* format, ...) {
    char reason[sizeof(JtagAccessNote::text)];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    char text[sizeof slot.label + sizeof reason + 2];  // cut to the note's size by JtagNoteFailure
    std::snprintf(text, sizeof text, "%s: %s", slot.label, reason);
    JtagNoteFailure(tap - 1, text);
    slot.queue.Clear();
    slot.broken = true;
    slot.needsReset = true;
    return kFailed;
}

// Every MPSSE interface on the bus, in bus order; what has none is noted
// once per configuration run (at TAP 1).
std::vector<Place> FindInterfaces(ftdi_context* ftdi, int tap) {
    std::vector<Place> places;
    for (const Product& product : kProducts) {
        ftdi_device_list* list = nullptr;
        if (ftdi_usb_find_all(ftdi, &list, kFtdiVendor, product.id) < 0) {
            if (tap == 1) NoteAbout(tap, "libftdi1", "listing the USB devices failed: %s", ftdi_get_error_string(ftdi));
            continue;
        }
        for (ftdi_device_list* d = list; d != nullptr; d = d->next) {
            Place place;
            place.product = &ChipOf(product, d->dev);
            place.bus = libusb_get_bus_number(d->dev);
            const int depth = libusb_get_port_numbers(d->dev, place.ports, kMaxPortDepth);
            place.depth = depth > 0 ? depth : 0;
            for (int i = 0; i < place.product->interfaces; ++i) {
                place.interface = i;
                if (i < place.product->mpsseInterfaces) {
                    places.push_back(place);
                } else if (tap == 1) {
                    char subject[sizeof(JtagAccessNote::subject)];
                    Describe(place, subject, sizeof subject);
                    NoteAbout(tap, subject, "%s", "passed over: this interface has no MPSSE engine");
                }
            }
        }
        ftdi_list_free(&list);
    }
    std::sort(places.begin(), places.end());
    return places;
}

// The time a read has waited for its answer, counted from the first read
// that found nothing: an answer that is there at once costs no tick reading.
class Waiting {
public:
    bool Over() {
        const uint32_t now = platform::MillisecondTicks();
        if (!started_) {
            started_ = true;
            start_ = now;
        }
        return now - start_ > kReadLimitMs;
    }

private:
    bool started_ = false;
    uint32_t start_ = 0;
};

// Writes the queue and reads its whole answer; a bad-command answer from the
// engine (0xFA and the opcode) lengthens the answer and is caught by asking
// for two bytes more than the queue produces.
int Send(Slot& slot, int tap) {
    if (slot.queue.Empty()) return 0;
    const std::vector<uint8_t>& out = slot.queue.Bytes();
    const int size = static_cast<int>(out.size());
    const int written = ftdi_write_data(slot.ftdi, out.data(), size);
    if (written < 0) return Fail(slot, tap, "write failed: %s (%d)", ftdi_get_error_string(slot.ftdi), written);
    if (written != size) return Fail(slot, tap, "short write: %d of %d bytes", written, size);

    const unsigned want = slot.queue.AnswerBytes();
    std::vector<uint8_t> answer(want + 2);
    unsigned got = 0;
    Waiting waiting;
    while (got < want) {
        const int n = ftdi_read_data(slot.ftdi, answer.data() + got, static_cast<int>(answer.size() - got));
        if (n < 0) return Fail(slot, tap, "read failed: %s (%d)", ftdi_get_error_string(slot.ftdi), n);
        got += static_cast<unsigned>(n);
        if (n == 0 && waiting.Over()) return Fail(slot, tap, "short read: %u of %u bytes", got, want);
    }
    if (got > want) {
        const uint8_t* bad = static_cast<const uint8_t*>(std::memchr(answer.data(), mpsse::kBadCommand, got - 1));
        return Fail(slot, tap, "the MPSSE engine refused opcode 0x%02X (answer 0xFA)", bad != nullptr ? bad[1] : 0);
    }
    slot.queue.Unpack(answer.data());
    slot.queue.Clear();
    return 0;
}

int SendFirst(void* context) {
    Slot& slot = *static_cast<Slot*>(context);
    return Send(slot, static_cast<int>(&slot - slots) + 1);
}

// A use after a failure starts from a purged chip and a reset TAP.
int Ready(Slot& slot, int tap) {
    if (slot.ftdi == nullptr) return kFailed;
    slot.broken = false;
    if (!slot.needsReset) return 0;
    if (ftdi_tcioflush(slot.ftdi) < 0) return Fail(slot, tap, "purge failed: %s", ftdi_get_error_string(slot.ftdi));
    slot.needsReset = false;
    slot.queue.TapReset();
    return 0;
}

void CloseSlot(Slot& slot) {
    if (slot.ftdi == nullptr) return;
    ftdi_set_bitmode(slot.ftdi, 0, BITMODE_RESET);
    ftdi_usb_close(slot.ftdi);
    ftdi_free(slot.ftdi);
    slot.ftdi = nullptr;
    slot.queue.Clear();
}

bool HighSpeed(const ftdi_context* ftdi) {
    return ftdi->type == TYPE_2232H || ftdi->type == TYPE_4232H || ftdi->type == TYPE_232H;
}

// The engine on, its answer stream synced (the bogus opcode's echo), the
// clock and the pins set up before the first clock.
int StartEngine(Slot& slot, int tap) {
    ftdi_context* f = slot.ftdi;
    if (ftdi_usb_reset(f) < 0 || ftdi_set_bitmode(f, 0, BITMODE_RESET) < 0 ||
        ftdi_set_bitmode(f, mpsse::kOutputPins, BITMODE_MPSSE) < 0 || ftdi_tcioflush(f) < 0) {
        return Fail(slot, tap, "MPSSE mode refused: %s", ftdi_get_error_string(f));
    }
    const uint8_t sync[] = {mpsse::kBogusOpcode, mpsse::kSendImmediate};
    uint8_t echo[2] = {};
    int got = ftdi_write_data(f, sync, sizeof sync) == sizeof sync ? 0 : -1;
    Waiting waiting;
    while (got >= 0 && got < 2) {
        const int n = ftdi_read_data(f, echo + got, 2 - got);
        got = n < 0 ? n : got + n;
        if (n == 0 && waiting.Over()) break;
    }
    if (got != 2 || echo[0] != mpsse::kBadCommand || echo[1] != mpsse::kBogusOpcode)
        return Fail(slot, tap, "the MPSSE engine did not answer");

    // 60 MHz with divide-by-5 off on the high-speed chips; the FT2232D's
    // engine runs from 12 MHz and knows none of their clock commands.
    const bool fast = HighSpeed(f);
    slot.baseKHz = fast ? 60000 : 12000;
    slot.queue.SetAnswerLimit(slot.place.product->readBuffer - kAnswerMargin);
    if (fast) slot.queue.Add({mpsse::kDivideBy5Off, mpsse::kThreePhaseOff});
    if (f->type == TYPE_2232H || f->type == TYPE_232H) slot.queue.Add(mpsse::kAdaptiveOff);
    const uint16_t divisor = mpsse::ClockDivisor(slot.baseKHz, kMpsseDefaultKHz);
    slot.queue.Add({mpsse::kLoopbackOff, mpsse::kClockDivisor, static_cast<uint8_t>(divisor),
                    static_cast<uint8_t>(divisor >> 8), mpsse::kSetLowPins, mpsse::kIdlePins, mpsse::kOutputPins});
    return Send(slot, tap);
}

// Opens `device` on the slot's context, which listed it.
int OpenPlace(Slot& slot, int tap, libusb_device* device, const Place& place) {
    slot.place = place;
    Describe(place, slot.label, sizeof slot.label);
    slot.broken = slot.needsReset = false;
    if (ftdi_set_interface(slot.ftdi, static_cast<ftdi_interface>(INTERFACE_A + place.interface)) < 0 ||
        ftdi_usb_open_dev(slot.ftdi, device) < 0) {
        NoteAbout(tap, slot.label, "passed over: it can't be opened: %s", ftdi_get_error_string(slot.ftdi));
        ftdi_free(slot.ftdi);
        slot.ftdi = nullptr;
        return kFailed;
    }
    return StartEngine(slot, tap);
}

// The libusb device of `place` in a fresh listing, opened. A handle belongs
// to the libusb context that listed its device, and ftdi_free ends the
// context of the libftdi one it frees: the slot's own context lists the
// device it opens. The listing is freed after the open, which keeps its own
// reference.
int OpenAt(Slot& slot, int tap, const Place& place) {
    slot.ftdi = ftdi_new();
    if (slot.ftdi == nullptr) return kFailed;
    ftdi_device_list* list = nullptr;
    libusb_device* device = nullptr;
    if (ftdi_usb_find_all(slot.ftdi, &list, kFtdiVendor, place.product->id) >= 0) {
        for (ftdi_device_list* d = list; d != nullptr && device == nullptr; d = d->next) {
            Place here = place;
            here.bus = libusb_get_bus_number(d->dev);
            const int depth = libusb_get_port_numbers(d->dev, here.ports, kMaxPortDepth);
            here.depth = depth > 0 ? depth : 0;
            if (here == place) device = d->dev;
        }
    }
    int result = kFailed;
    if (device != nullptr) {
        result = OpenPlace(slot, tap, device, place);
    } else {
        ftdi_free(slot.ftdi);
        slot.ftdi = nullptr;
    }
    ftdi_list_free(&list);
    return result;
}

const char* Label(int tap) { return ValidTap(tap) ? SlotOf(tap).label : "no MPSSE adapter"; }

int Open(int tap) {
    if (!ValidTap(tap)) return kFailed;
    Slot& slot = SlotOf(tap);
    ftdi_context* lister = ftdi_new();
    if (lister == nullptr) return kFailed;
    const std::vector<Place> places = FindInterfaces(lister, tap);
    if (places.empty() && tap == 1) NoteAbout(tap, "libftdi1", "%s", "no FT2232H, FT4232H or FT232H found");
    int result = kFailed;
    if (static_cast<size_t>(tap) <= places.size()) {
        const Place& place = places[static_cast<size_t>(tap - 1)];
        // A new configuration run finds the adapter it left open, unless it
        // was unplugged and plugged in again meanwhile: then it is opened anew.
        if (slot.ftdi != nullptr && slot.place == place && ftdi_tcioflush(slot.ftdi) >= 0) {
            slot.queue.Clear();
            slot.broken = slot.needsReset = false;
            result = 0;
        }
        if (result != 0) {
            CloseSlot(slot);
            result = OpenAt(slot, tap, place);
        }
    }
    ftdi_free(lister);
    return result;
}

void Close(int tap) {
    if (ValidTap(tap)) CloseSlot(SlotOf(tap));
}

int SetVoltage(int tap, int a, int b) {
    if (!ValidTap(tap)) return kFailed;
    char text[sizeof(JtagAccessNote::text)];
    std::snprintf(text, sizeof text, "%s has fixed I/O levels: the TAP voltage setting (%d, %d) is not applied",
                  SlotOf(tap).label, a, b);
    char subject[sizeof(JtagAccessNote::subject)];
    std::snprintf(subject, sizeof subject, "jtag%d", tap - 1);
    JtagNote(tap - 1, subject, text);
    return 0;
}

// The frequency argument counts kHz: 20000 asks for 20 MHz, which the
// high-speed chips give as 15 MHz, the nearest below.
int SetFrequency(int tap, int kHz) {
    if (!ValidTap(tap)) return kFailed;
    Slot& slot = SlotOf(tap);
    const int ready = Ready(slot, tap);
    if (ready != 0) return ready;
    if (kHz <= 0) return Fail(slot, tap, "scan frequency %d kHz refused", kHz);
    const uint16_t divisor = mpsse::ClockDivisor(slot.baseKHz, kHz);
    slot.queue.Add({mpsse::kClockDivisor, static_cast<uint8_t>(divisor), static_cast<uint8_t>(divisor >> 8)});
    return 0;
}

int Reset(int tap) {
    if (!ValidTap(tap)) return kFailed;
    Slot& slot = SlotOf(tap);
    const int ready = Ready(slot, tap);
    if (ready != 0) return ready;
    slot.needsReset = false;
    slot.queue.TapReset();
    return Send(slot, tap);
}

int Scan(int tap, bool ir, const uint8_t* tdi, unsigned bits, uint8_t* tdo) {
    if (!ValidTap(tap)) return kFailed;
    Slot& slot = SlotOf(tap);
    const int ready = Ready(slot, tap);
    if (ready != 0 || bits == 0) return ready;
    return slot.queue.Scan(ir, tdi, bits, tdo, SendFirst, &slot);
}

int Flush(int tap) {
    if (!ValidTap(tap)) return kFailed;
    Slot& slot = SlotOf(tap);
    return slot.ftdi == nullptr ? kFailed : Send(slot, tap);
}

bool Broken(int tap) { return ValidTap(tap) && SlotOf(tap).broken; }

}  // namespace

const JtagAdapterOps kMpsseAdapter = {"mpsse", Label, Open, Close, SetVoltage, SetFrequency, Reset, Scan, Flush,
                                      Broken};

// board_gadget: the USB interface board, presented from user space through
// the kernel's gadget stack. It answers ep0 of one FunctionFS function that
// asks for every control request (FUNCTIONFS_ALL_CTRL_RECIP), so the board's
// vendor requests to the device reach it; the function's MS OS 1.0
// descriptors (compatible ID "WINUSB" and the device interface GUID) go to the
// kernel with its USB descriptors, and the gadget's configfs os_desc holds
// the vendor code and signature that make the kernel serve them.
//
//   board_gadget --ffs DIR --gadget DIR --udc NAME --log FILE --status FILE
//                [--interfaces 1|2] [--guid-interface N] [--away-ms N]
//                [--unplug-on WINDEX] [--slow REG=MS]...
//
// It binds the gadget to the UDC once its descriptors are in, and leaves the
// bus and comes back (the UDC unbound, then bound again) when the firmware
// restarts: at the end of a download and on a reset. --unplug-on makes the
// first request with that wIndex go unanswered while the board leaves the
// bus, an unplug in the middle of a request; --slow makes the board answer
// requests for board-local register REG only after MS milliseconds, a slow
// board (the host may give up first). Every setup packet that reaches
// the board is logged before it is answered ("setup TT RR VVVV IIII LLLL",
// hex), so a host that has its answer can read what the board saw; the
// status file gets "enabled N" each time a host configures the board.
#include <endian.h>
#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/gadget/board_model.h"

namespace {

constexpr char kGuid[] = "{A0C18B8B-194E-4DDB-B688-DF8BB90414F0}";
constexpr char kGuidProperty[] = "DeviceInterfaceGUID";
constexpr char kCompatibleId[8] = {'W', 'I', 'N', 'U', 'S', 'B', 0, 0};
// The version and reserved byte as every FunctionFS takes them: older
// kernels accept only 0x0001 and 0 (newer ones warn about the one and set
// the other to 1); the host is sent 0x0100 either way.
constexpr uint16_t kOsDescVersion = 0x0001;
constexpr uint8_t kExtCompatReserved = 0;
constexpr uint16_t kExtCompatIndex = 0x0004;
constexpr uint16_t kExtPropIndex = 0x0005;
constexpr uint32_t kRegSz = 1;
constexpr uint8_t kVendorClass = 0xFF;
constexpr uint16_t kLocalRegIndex = 0x0400;
// The status stage of the request that restarts the board must reach the
// host before the board drops off the bus.
constexpr unsigned kLeaveDelayMs = 50;

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

struct Options {
    std::string ffs, gadget, udc, log, status;
    int interfaces = 1;
    int guidInterface = 0;
    unsigned awayMs = 1000;
    int unplugOn = -1;
    std::map<uint16_t, unsigned> slowRegs;  // board-local register -> delay in ms
};

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "board_gadget: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

[[noreturn]] void Usage(const char* why) {
    std::fprintf(stderr,
                 "board_gadget: %s\nusage: board_gadget --ffs DIR --gadget DIR --udc NAME --log FILE --status FILE\n"
                 "       [--interfaces 1|2] [--guid-interface N] [--away-ms N] [--unplug-on WINDEX]\n"
                 "       [--slow REG=MS]...\n",
                 why);
    std::exit(2);
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) Usage(("no value for " + name).c_str());
        const char* value = argv[++i];
        if (name == "--ffs") o.ffs = value;
        else if (name == "--gadget") o.gadget = value;
        else if (name == "--udc") o.udc = value;
        else if (name == "--log") o.log = value;
        else if (name == "--status") o.status = value;
        else if (name == "--interfaces") o.interfaces = std::atoi(value);
        else if (name == "--guid-interface") o.guidInterface = std::atoi(value);
        else if (name == "--away-ms") o.awayMs = static_cast<unsigned>(std::strtoul(value, nullptr, 0));
        else if (name == "--unplug-on") o.unplugOn = static_cast<int>(std::strtol(value, nullptr, 0));
        else if (name == "--slow") {
            char* end = nullptr;
            const unsigned long reg = std::strtoul(value, &end, 0);
            if (*end != '=' || reg > 0xFFFF) Usage("--slow takes REG=MS");
            o.slowRegs[static_cast<uint16_t>(reg)] = static_cast<unsigned>(std::strtoul(end + 1, nullptr, 0));
        }
        else Usage(("unknown option " + name).c_str());
    }
    if (o.ffs.empty() || o.gadget.empty() || o.udc.empty() || o.log.empty() || o.status.empty())
        Usage("--ffs, --gadget, --udc, --log and --status are needed");
    if (o.interfaces < 1 || o.interfaces > 2 || o.guidInterface < 0 || o.guidInterface >= o.interfaces)
        Usage("--interfaces is 1 or 2 and --guid-interface one of them");
    return o;
}

class Bytes {
public:
    void U8(uint8_t v) { b_.push_back(v); }
    void U16(uint16_t v) { U8(v & 0xFF), U8(v >> 8); }
    void U32(uint32_t v) { U16(v & 0xFFFF), U16(v >> 16); }
    void Raw(const void* p, size_t n) {
        const uint8_t* bytes = static_cast<const uint8_t*>(p);
        b_.insert(b_.end(), bytes, bytes + n);
    }
    void SetU32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b_[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    size_t size() const { return b_.size(); }
    const std::vector<uint8_t>& data() const { return b_; }

private:
    std::vector<uint8_t> b_;
};

void Interface(Bytes& b, uint8_t number) {
    b.U8(USB_DT_INTERFACE_SIZE), b.U8(USB_DT_INTERFACE), b.U8(number), b.U8(0);  // alternate setting 0
    b.U8(0);  // no endpoint: the board is driven on ep0 alone
    b.U8(kVendorClass), b.U8(0), b.U8(0), b.U8(0);
}

// The function's descriptors: its interfaces at full and high speed, then
// the MS OS 1.0 features of the interface that declares the GUID. FunctionFS
// takes the property's name and value as 8-bit text and sends them as UTF-16.
std::vector<uint8_t> Descriptors(const Options& o) {
    Bytes b;
    b.U32(FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
    b.U32(0);  // length, set below
    b.U32(FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC | FUNCTIONFS_HAS_MS_OS_DESC | FUNCTIONFS_ALL_CTRL_RECIP);
    b.U32(o.interfaces), b.U32(o.interfaces);  // full-speed, high-speed descriptor counts
    b.U32(2);                                  // MS OS descriptors: compatible ID, properties
    for (int speed = 0; speed < 2; ++speed)
        for (int i = 0; i < o.interfaces; ++i) Interface(b, static_cast<uint8_t>(i));

    const uint8_t itf = static_cast<uint8_t>(o.guidInterface);
    b.U8(itf), b.U32(11 + 24), b.U16(kOsDescVersion), b.U16(kExtCompatIndex), b.U8(1), b.U8(0);
    b.U8(itf), b.U8(kExtCompatReserved);
    b.Raw(kCompatibleId, sizeof kCompatibleId);
    for (int i = 0; i < 8 + 6; ++i) b.U8(0);  // no sub-compatible ID, reserved

    const uint32_t nameLength = sizeof kGuidProperty;  // with its NUL
    const uint32_t dataLength = sizeof kGuid;
    const uint32_t propertySize = 14 + nameLength + dataLength;
    b.U8(itf), b.U32(11 + propertySize), b.U16(kOsDescVersion), b.U16(kExtPropIndex), b.U16(1);
    b.U32(propertySize), b.U32(kRegSz), b.U16(static_cast<uint16_t>(nameLength));
    b.Raw(kGuidProperty, nameLength);
    b.U32(dataLength);
    b.Raw(kGuid, dataLength);
    b.SetU32(4, static_cast<uint32_t>(b.size()));
    return b.data();
}

std::vector<uint8_t> NoStrings() {
    Bytes b;
    b.U32(FUNCTIONFS_STRINGS_MAGIC), b.U32(16), b.U32(0), b.U32(0);
    return b.data();
}

void WriteAll(int fd, const std::vector<uint8_t>& bytes, const char* what) {
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) Fail(what);
}

void Append(const std::string& path, const std::string& line) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) Fail("open " + path);
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) Fail("write " + path);
    close(fd);
}

void SleepMs(unsigned ms) { usleep(ms * 1000u); }

class BoardGadget {
public:
    explicit BoardGadget(const Options& o) : o_(o) {}

    void Start() {
        ep0_ = open((o_.ffs + "/ep0").c_str(), O_RDWR);
        if (ep0_ < 0) Fail("open " + o_.ffs + "/ep0");
        WriteAll(ep0_, Descriptors(o_), "the descriptors are refused");
        WriteAll(ep0_, NoStrings(), "the strings are refused");
        Bind(o_.udc);
    }

    void Run() {
        while (!g_stop) {
            usb_functionfs_event events[4];
            const ssize_t n = read(ep0_, events, sizeof events);
            // EIDRM: the host gave up on a setup before the board answered it.
            if (n < 0 && (errno == EINTR || errno == EIDRM || errno == EAGAIN)) continue;
            if (n < 0) Fail("read ep0");
            for (ssize_t i = 0; i < n / static_cast<ssize_t>(sizeof events[0]) && !g_stop; ++i) Handle(events[i]);
        }
        Bind("");
        close(ep0_);
    }

private:
    void Bind(const std::string& udc) {
        const std::string path = o_.gadget + "/UDC";
        const int fd = open(path.c_str(), O_WRONLY);
        if (fd < 0) Fail("open " + path);
        const std::string text = udc + "\n";
        const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        close(fd);
        if (!ok && !udc.empty()) Fail("bind " + udc);
    }

    // Off the bus and back, as the board does when its firmware restarts.
    void LeaveAndComeBack() {
        Append(o_.log, "leave\n");
        Bind("");
        board_.Restart();
        SleepMs(o_.awayMs);
        Append(o_.log, "back\n");  // before the host can see it
        Bind(o_.udc);
    }

    void Handle(const usb_functionfs_event& e) {
        if (e.type == FUNCTIONFS_ENABLE) Append(o_.status, "enabled " + std::to_string(++enabled_) + "\n");
        if (e.type != FUNCTIONFS_SETUP) return;
        const gadget::Setup s{e.u.setup.bRequestType, e.u.setup.bRequest, le16toh(e.u.setup.wValue),
                              le16toh(e.u.setup.wIndex), le16toh(e.u.setup.wLength)};
        char line[64];
        std::snprintf(line, sizeof line, "setup %02x %02x %04x %04x %04x\n", s.requestType, s.request, s.value,
                      s.index, s.length);
        Append(o_.log, line);

        if (o_.unplugOn >= 0 && s.index == o_.unplugOn) {
            o_.unplugOn = -1;
            LeaveAndComeBack();
            return;
        }
        const bool boardRequest = (s.requestType & USB_TYPE_MASK) == USB_TYPE_VENDOR &&
                                  (s.requestType & USB_RECIP_MASK) == USB_RECIP_DEVICE &&
                                  s.request == gadget::kBoardRequest;
        const auto slow = o_.slowRegs.find(s.value);
        if (boardRequest && s.index == kLocalRegIndex && slow != o_.slowRegs.end()) SleepMs(slow->second);
        if (s.in()) {
            const auto reply = boardRequest ? board_.Read(s) : std::nullopt;
            if (!reply) return Stall(s);
            if (write(ep0_, reply->data(), reply->size()) < 0) Append(o_.log, "lost\n");
            return;
        }
        if (!boardRequest || !board_.Accepts(s)) return Stall(s);
        std::vector<uint8_t> data(s.length);
        const ssize_t got = read(ep0_, data.data(), data.size());
        if (got != static_cast<ssize_t>(data.size())) {
            Append(o_.log, "lost\n");
            return;
        }
        if (board_.Write(s, data) == gadget::After::kRestart) {
            SleepMs(kLeaveDelayMs);
            LeaveAndComeBack();
        }
    }

    // FunctionFS stalls ep0 when the host's data stage is taken the wrong
    // way round: a read for a request that sends data, a write for one that
    // expects it.
    void Stall(const gadget::Setup& s) {
        uint8_t none = 0;
        const ssize_t r = s.in() ? read(ep0_, &none, 0) : write(ep0_, &none, 0);
        (void)r;  // the stall is the answer: the call reports it as an error
        Append(o_.log, "stall\n");
    }

    Options o_;
    gadget::BoardModel board_;
    int ep0_ = -1;
    unsigned enabled_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const Options options = Parse(argc, argv);
    struct sigaction sa = {};
    sa.sa_handler = OnSignal;  // no SA_RESTART: a signal ends the blocking read
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    BoardGadget board(options);
    board.Start();
    board.Run();
    return 0;
}

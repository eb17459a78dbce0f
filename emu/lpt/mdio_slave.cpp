#include "emu/lpt/mdio_slave.h"

namespace emu {

namespace {
constexpr int kHeaderBits = 12;  // opcode, address, register after the start bits
constexpr uint32_t kOpRead = 0b10;
constexpr uint32_t kOpWrite = 0b01;
constexpr uint32_t kTurnaroundWrite = 0b10;
constexpr int kDataBits = 16;
constexpr uint16_t kIdleWord = 0xFFFF;  // what nobody driving reads as
}  // namespace

void MdioSlave::Restart(bool line) {
    state_ = State::Preamble;
    ones_ = line ? 1 : 0;
    drive_ = true;
}

void MdioSlave::RisingEdge(bool line) {
    switch (state_) {
        case State::Preamble:
            if (line) {
                ++ones_;
            } else if (ones_ >= kMinPreamble) {
                state_ = State::Start;  // the 0 of the start bits
            } else {
                ones_ = 0;
            }
            return;
        case State::Start:
            if (!line) return Restart(false);
            state_ = State::Header;
            bits_ = 0;
            shift_ = 0;
            return;
        case State::Header: {
            shift_ = (shift_ << 1) | (line ? 1u : 0u);
            if (++bits_ < kHeaderBits) return;
            const uint32_t op = shift_ >> 10;
            current_ = MdioFrame{op == kOpWrite, static_cast<int>((shift_ >> 5) & 0x1F),
                                 static_cast<int>(shift_ & 0x1F), 0, false};
            bits_ = 0;
            shift_ = 0;
            if (op == kOpRead) {
                state_ = State::ReadTurnaround;
            } else if (op == kOpWrite) {
                state_ = State::WriteTurnaround;
            } else {
                Restart(line);
            }
            return;
        }
        case State::ReadTurnaround: {
            // This edge ends the host's turnaround bit; the PHY drives the
            // second one low and the data after the following edges.
            PhyPort* phy = phys_[static_cast<std::size_t>(current_.address)];
            current_.answered = phy != nullptr;
            current_.value = phy != nullptr ? phy->ReadReg(current_.reg) : kIdleWord;
            frames.push_back(current_);
            drive_ = phy == nullptr;
            state_ = State::ReadData;
            return;
        }
        case State::ReadData:
            if (bits_ == kDataBits) return Restart(line);
            if (current_.answered) drive_ = ((current_.value >> (kDataBits - 1 - bits_)) & 1u) != 0;
            ++bits_;
            return;
        case State::WriteTurnaround:
            shift_ = (shift_ << 1) | (line ? 1u : 0u);
            if (++bits_ < 2) return;
            if (shift_ != kTurnaroundWrite) return Restart(line);
            bits_ = 0;
            shift_ = 0;
            state_ = State::WriteData;
            return;
        case State::WriteData: {
            shift_ = (shift_ << 1) | (line ? 1u : 0u);
            if (++bits_ < kDataBits) return;
            current_.value = static_cast<uint16_t>(shift_);
            PhyPort* phy = phys_[static_cast<std::size_t>(current_.address)];
            current_.answered = phy != nullptr;
            if (phy != nullptr) phy->WriteReg(current_.reg, current_.value);
            frames.push_back(current_);
            state_ = State::Preamble;
            ones_ = 0;
            return;
        }
    }
}

}  // namespace emu

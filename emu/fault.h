// Failure on demand: an emulator counts its platform calls and fails the k-th.
#pragma once

namespace emu {

class FaultCounter {
public:
    // Fails call number k (1-based) from now on; 0 fails none.
    void FailCall(long k) {
        failAt_ = k;
        calls_ = 0;
    }
    // Counts one call; true when it is the one to fail.
    bool Next() {
        ++calls_;
        return failAt_ != 0 && calls_ == failAt_;
    }
    long calls() const { return calls_; }
    void Reset() { failAt_ = calls_ = 0; }

private:
    long failAt_ = 0;
    long calls_ = 0;
};

}  // namespace emu

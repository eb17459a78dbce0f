// A C++ host built against the public header alone and linked with the
// shipped library: the exports keep their C names, and a pointer that is
// not one of the library's device objects is refused, never followed.
#include <cstdio>

#include "tavik_dac_intf.h"

static_assert(sizeof(tavik_bool) == 1, "the exports return one byte");

int main() {
    int failures = 0;
    auto check = [&failures](bool ok, const char* what) {
        if (!ok) {
            std::fflush(stdout);
            std::fprintf(stderr, "FAILED %s\n", what);
            ++failures;
        }
    };
    USB_Device* stray = reinterpret_cast<USB_Device*>(&failures);
    int8_t v = 0;
    uint8_t info[256] = {};
    check(InitTavik(), "InitTavik");
    check(OpenDevice(-1) == nullptr, "OpenDevice(-1)");
    check(!ReadSPI(stray, 1, &v), "ReadSPI on a stray pointer");
    check(!StartSWIF(stray), "StartSWIF on a stray pointer");
    check(!GetSystemInformation(reinterpret_cast<USB_Device*>(1), info), "GetSystemInformation on (USB_Device*)1");
    std::fflush(stdout);
    return failures ? 1 : 0;
}

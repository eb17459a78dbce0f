/* A C host built against the public header alone and linked with the
 * shipped library: the header's types carry the calls, and a pointer that
 * is not one of the library's device objects is refused, never followed.
 * Exits 0 when every check held. */
#include <stdio.h>

#include "tavik_dac_intf.h"

static int failures = 0;

#define CHECK(expr)                                                 \
    do {                                                            \
        if (!(expr)) {                                              \
            fflush(stdout);                                         \
            fprintf(stderr, "%d: FAILED %s\n", __LINE__, #expr);    \
            ++failures;                                             \
        }                                                           \
    } while (0)

typedef char tavik_bool_is_one_byte[sizeof(tavik_bool) == 1 ? 1 : -1];

int main(void) {
    USB_Device* stray = (USB_Device*)(void*)&failures;
    uint8_t word[4] = {0};
    CHECK(GetDeviceCount() == 0);
    CHECK(OpenDevice(0) == NULL);
    CHECK(InitTavik());
    CHECK(!ResetTavik(stray));
    CHECK(!ReadLocalReg(stray, 0x20, word));
    CHECK(InstallFirmware(stray, "no such image.bin") == 0);
    fflush(stdout);
    return failures ? 1 : 0;
}

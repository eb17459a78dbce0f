/* A host program in C over the installed board library: built against the
 * installed header, linked as pkg-config or find_package says. With no board
 * attached it finds none; the point is that it compiles, links and runs. */
#include <stdio.h>
#include <tavik_dac_intf.h>

int main(void) {
    if (!InitTavik()) return 3;
    int count = GetDeviceCount();
    USB_Device* device = OpenDevice(count); /* past the last: the library gives null */
    printf("host: %d board(s), device past the end %s\n", count, device == NULL ? "null" : "not null");
    return device == NULL ? 0 : 4;
}

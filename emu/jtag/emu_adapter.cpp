// Placeholder until the emulated adapter lands: the adapter never opens.
#include "platform/sfl37x7.h"

namespace platform {

int open_sfl(const char*) { return -1; }
int close_sfl(const char*) { return 0; }
int set_tap_voltage(int, int, int) { return -1; }
int set_scan_frequency(int) { return -1; }
int tms_reset(int) { return -1; }
int scan_ir(int, const unsigned char*, unsigned short, unsigned char*) { return -1; }
int scan_dr(int, const unsigned char*, unsigned short, unsigned char*) { return -1; }

}  // namespace platform

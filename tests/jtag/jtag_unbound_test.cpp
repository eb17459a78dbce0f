// The adapter library bound at run time, on a machine where it isn't
// installed: the open fails, every TAP gives 2, nothing crashes, and the
// notes say the library is missing. Where the back end has its MPSSE
// adapter, the real libftdi1 looks on the machine's own USB buses too.
#include "jtag/jtag_backend.h"
#include "jtag/jtag_notes.h"
#include "platform/dynamic_library.h"
#include "jtag/adapters/sfl37x7.h"

#include <gtest/gtest.h>

#include <cstdio>

TEST(JtagUnbound, NoLibraryNoDevice) {
    if (void* lib = platform::OpenDynamicLibrary("sfl37x7")) {
        platform::CloseDynamicLibrary(lib);
        GTEST_SKIP() << "an adapter library is installed here";
    }
    for (int tap = 0; tap < 4; ++tap) {
        BackendHandle handle = 0;
        int type = 0, address = 0, ports = 0;
        EXPECT_EQ(JtagEnumerate(tap, 0, &handle, &type, &address, &ports), kEnumNothingHere) << tap;
    }
    EXPECT_EQ(JtagEnumerate(4, 0, nullptr, nullptr, nullptr, nullptr), kEnumEndOfList);
    ASSERT_GT(JtagAccessNoteCount(), 0u);
    EXPECT_STREQ(JtagAccessNoteAt(0)->subject, "sfl37x7");
    EXPECT_STREQ(JtagAccessNoteAt(0)->text, "the vendor library sfl37x7 is not installed");
    for (unsigned i = 0; i < JtagAccessNoteCount(); ++i) {
        std::printf("note %u: %s: %s\n", JtagAccessNoteAt(i)->tap, JtagAccessNoteAt(i)->subject,
                    JtagAccessNoteAt(i)->text);
    }
    EXPECT_EQ(JtagAccessNoteAt(JtagAccessNoteCount()), nullptr);
    unsigned char tdi[4] = {}, tdo[4] = {};
    EXPECT_NE(sfl37x7::scan_dr(1, tdi, 32, tdo), 0);
    EXPECT_NE(sfl37x7::tms_reset(1), 0);
}

// Writes the PHY identities of contract/phy_id.h as a Python module, so the
// Python tests take the vendor identifier and the models from the one place
// the back ends and the simulated chips read them.
#include "contract/phy_id.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.py\n", argv[0]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "\"\"\"The PHY identities of contract/phy_id.h, written at build time.\"\"\"\n\n");
    std::fprintf(out, "VENDOR_ID_HIGH = 0x%04X\nVENDOR_ID_LOW = 0x%02X\n", VendorIdHigh, VendorIdLow);
    std::fprintf(out, "MODEL_SOLEN = %d\nMODEL_QUARN = %d\nMODEL_SHARED = %d\n", kModelSolen, kModelQuarn,
                 kModelShared);
    std::fprintf(out, "REVISION_MIREL = %d\nREVISION_OCTEN = %d\n\n\n", kRevisionMirel, kRevisionOcten);
    std::fprintf(out,
                 "def ident(model, revision):\n"
                 "    \"\"\"Identifier register 3 of a chip: the vendor's low bits, the model, the revision.\"\"\"\n"
                 "    return (VENDOR_ID_LOW << %d) | (model << %d) | revision\n",
                 kVendorIdLowShift, kModelShift);
    return std::fclose(out) == 0 ? 0 : 1;
}

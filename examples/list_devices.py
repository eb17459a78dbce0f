"""Lists the PHY devices of the simulated board and their identifier registers."""
from __future__ import print_function

import QXPrimitives as qx

INTERFACES = {0: "none", 1: "parallel port", 2: "diagnostic driver", 3: "USB JTAG"}


def main():
    qx.QXPhySetConfig(1, 0, 0, 0, 0, 1)
    index = 0
    while True:
        device = qx.QXPhyEnumDevice(index)
        if device["status"] != 0:
            break
        handle = device["deviceHandle"]
        _, id1 = qx.QXPhyReadReg(handle, 0, 2)
        _, id2 = qx.QXPhyReadReg(handle, 0, 3)
        print("device %d: interface %d (%s) at %d, %d port(s), id %04X:%04X" % (
            index, device["deviceInterfaceType"], INTERFACES.get(device["deviceInterfaceType"], "?"),
            device["deviceInterfaceAddress"], device["numPorts"], id1, id2))
        index += 1
    print("%d device(s) listed" % index)


if __name__ == "__main__":
    main()

"""Lists the PHY devices of the simulated board: interface, address, ports,
identifier registers and the link state each port shows."""
from __future__ import print_function

import QXPrimitives as qx

INTERFACES = {0: "none", 1: "parallel port", 2: "diagnostic driver", 3: "USB JTAG"}
SPEEDS = {10: "10 Mb/s", 100: "100 Mb/s", 1000: "1000 Mb/s"}


def model_and_revision(id2):
    return (id2 >> 4) & 0x3F, id2 & 0xF


def link_state(handle, port, id2):
    """(speed in Mb/s, full duplex, link up) from the chip's link-status
    register: 16 on the 10/100 chip (model 9 revision 0), 17 on the others."""
    model, revision = model_and_revision(id2)
    if (model, revision) == (9, 0):
        _, status = qx.QXPhyReadReg(handle, port, 16)
        speed = 10 if status & 0x0002 else 100
        return speed, bool(status & 0x0004), bool(status & 0x0001)
    _, status = qx.QXPhyReadReg(handle, port, 17)
    speed = 1000 if status & 0x0010 else 100 if status & 0x0008 else 10
    return speed, bool(status & 0x0002), bool(status & 0x0004)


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
        model, revision = model_and_revision(id2)
        kind = device["deviceInterfaceType"]
        print("device %d: interface %d (%s), address %d, %d port(s), id %04X:%04X (model %d, revision %d)" % (
            index, kind, INTERFACES.get(kind, "?"), device["deviceInterfaceAddress"], device["numPorts"],
            id1, id2, model, revision))
        for port in range(device["numPorts"]):
            speed, full, up = link_state(handle, port, id2)
            print("    port %d: %s, %s duplex, link %s" % (
                port, SPEEDS[speed], "full" if full else "half", "up" if up else "down"))
        index += 1
    print("%d device(s) listed" % index)


if __name__ == "__main__":
    main()

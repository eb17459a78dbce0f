"""qxphy: Ethernet PHY access over QXPrimitives, for scripts and the shell.

    import qxphy
    for device in qxphy.configure(sim=True):
        print(device, hex(device.read(0, 1)))

configure() lists the devices of the chosen transports; each Device reads and
writes registers, PHY memory, MAC registers and raw JTAG scans, and raises
QXError, which names the access and its cause, when one fails. registers
decodes the standard clause-22 registers; control makes mii-tool's changes.
"""
from qxphy import control
from qxphy.device import (BROADCAST, INTERFACE_NAMES, Device, QXError, configure, select)
from qxphy.registers import decode, decode_identifier, register_name

try:
    from qxphy._version import version as __version__
except ImportError:  # a source tree the build has not prepared
    __version__ = "unknown"

__all__ = ["BROADCAST", "INTERFACE_NAMES", "Device", "QXError", "configure", "control", "select", "decode",
           "decode_identifier", "register_name", "__version__"]

"""What mii-tool does to a PHY, over a Device: the link summary, and restart
of auto-negotiation, reset, advertisement, a forced mode and loopback. Each
action is a read-modify-write of the standard bits of registers 0, 4 and 9,
and refuses what the PHY's status registers say it can't do.
"""
from __future__ import absolute_import

from qxphy import registers
from qxphy.device import ArgumentValueError

CONTROL, STATUS, ADVERTISE, CONTROL_1000, EXT_STATUS = 0, 1, 4, 9, 15

RESET = 0x8000
LOOPBACK = 0x4000
SPEED_LSB = 0x2000
AUTONEG_ENABLE = 0x1000
POWER_DOWN = 0x0800
ISOLATE = 0x0400
RESTART_AUTONEG = 0x0200
FULL_DUPLEX = 0x0100
SPEED_MSB = 0x0040

STATUS_AUTONEG_ABLE = 0x0008
STATUS_EXTENDED = 0x0100

ADVERTISE_MODES = 0x03E0  # register 4 bits 9 to 5: 100BASE-T4 down to 10BASE-T
ADVERTISE_1000 = 0x0300  # register 9 bits 9 and 8


class Refused(Exception):
    """An action the PHY's own status registers rule out."""


def status_registers(dev, port):
    """{register: value} of what the summary and the abilities need. The
    link bit of register 1 latches a loss until it is read, so register 1 is
    read twice and the second, current reading kept (as mii-tool does)."""
    regs = {CONTROL: dev.read(port, CONTROL)}
    dev.read(port, STATUS)
    regs[STATUS] = dev.read(port, STATUS)
    for reg in (4, 5):
        regs[reg] = dev.read(port, reg)
    if regs[STATUS] & STATUS_EXTENDED:
        for reg in (9, 10, EXT_STATUS):
            regs[reg] = dev.read(port, reg)
    return regs


def summary(dev, port):
    return registers.summary(status_registers(dev, port))


def _able(dev, port):
    status = dev.read(port, STATUS)
    regs = {STATUS: status}
    if status & STATUS_EXTENDED:
        regs[EXT_STATUS] = dev.read(port, EXT_STATUS)
    return status, registers.abilities(regs)


def _check_modes(modes, able):
    unknown = [m for m in modes if m not in registers.MODE_NAMES]
    if unknown:
        raise ArgumentValueError("unknown mode %s (the modes: %s)" % (", ".join(unknown),
                                                                       ", ".join(registers.MODE_NAMES)))
    missing = [m for m in modes if m not in able]
    if missing:
        raise Refused("the PHY's status registers don't list %s (it can do: %s)" % (
            ", ".join(missing), ", ".join(able) or "none of the modes"))


def _change(dev, port, reg, mask, value):
    old, new = dev.modify(port, reg, mask, value)
    return {"register": reg, "old": old, "new": new}


def restart_autoneg(dev, port):
    status, _ = _able(dev, port)
    if not status & STATUS_AUTONEG_ABLE:
        raise Refused("the PHY can't auto-negotiate (status register bit 3 is clear)")
    return [_change(dev, port, CONTROL, AUTONEG_ENABLE | RESTART_AUTONEG | POWER_DOWN | ISOLATE,
                    AUTONEG_ENABLE | RESTART_AUTONEG)]


def reset(dev, port):
    return [_change(dev, port, CONTROL, RESET, RESET)]


def loopback(dev, port, on):
    """`on` True or "on" sets loopback; False or "off" clears it."""
    return [_change(dev, port, CONTROL, LOOPBACK, LOOPBACK if on in (True, "on") else 0)]


def advertise(dev, port, modes):
    """Advertises exactly `modes` and restarts auto-negotiation."""
    status, able = _able(dev, port)
    _check_modes(modes, able)
    if not status & STATUS_AUTONEG_ABLE:
        raise Refused("the PHY can't auto-negotiate (status register bit 3 is clear)")
    chosen = [m for m in registers.MODES if m[0] in modes]
    changes = []
    bits = 0
    for m in chosen:
        if m[4][0] == ADVERTISE:
            bits |= 1 << m[4][1]
    changes.append(_change(dev, port, ADVERTISE, ADVERTISE_MODES, bits))
    if any(m[1] == 1000 for m in registers.MODES if m[0] in able):
        bits = 0
        for m in chosen:
            if m[4][0] == CONTROL_1000:
                bits |= 1 << m[4][1]
        changes.append(_change(dev, port, CONTROL_1000, ADVERTISE_1000, bits))
    return changes + restart_autoneg(dev, port)


def force(dev, port, mode):
    """Auto-negotiation off, the speed and duplex of `mode`."""
    _, able = _able(dev, port)
    _check_modes([mode], able)
    _, speed, full = [m for m in registers.MODES if m[0] == mode][0][:3]
    if speed == 1000:
        raise Refused("1000BASE-T can't be forced: it needs auto-negotiation to settle master and slave "
                      "(advertise it alone instead)")
    value = (SPEED_LSB if speed == 100 else 0) | (FULL_DUPLEX if full else 0)
    return [_change(dev, port, CONTROL, AUTONEG_ENABLE | SPEED_LSB | SPEED_MSB | FULL_DUPLEX, value)]

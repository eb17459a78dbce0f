"""The standard clause-22 management registers (0 to 15), decoded.

decode(reg, value) gives a dictionary: the register's number, name and value,
and "fields", every named bit (True/False) and field (a number, or for the
speed selection and test mode its meaning as well). text(decoded) renders it
for people. Registers without a standard layout decode to their value alone.
"""
from __future__ import absolute_import

from collections import OrderedDict

# (key, bit) for single bits, (key, high bit, low bit) for fields; listed from
# the most significant bit down, as the registers are documented.
_ABILITY_BITS = [
    ("pause_asymmetric", 11), ("pause", 10), ("100base_t4", 9), ("100base_tx_full", 8),
    ("100base_tx_half", 7), ("10base_t_full", 6), ("10base_t_half", 5),
]

_LAYOUTS = {
    0: ("control", [
        ("reset", 15), ("loopback", 14), ("speed_select_lsb", 13), ("autoneg_enable", 12),
        ("power_down", 11), ("isolate", 10), ("restart_autoneg", 9), ("full_duplex", 8),
        ("collision_test", 7), ("speed_select_msb", 6), ("unidirectional_enable", 5),
    ]),
    1: ("status", [
        ("100base_t4", 15), ("100base_x_full", 14), ("100base_x_half", 13), ("10mbps_full", 12),
        ("10mbps_half", 11), ("100base_t2_full", 10), ("100base_t2_half", 9), ("extended_status", 8),
        ("unidirectional_ability", 7), ("preamble_suppression", 6), ("autoneg_complete", 5),
        ("remote_fault", 4), ("autoneg_ability", 3), ("link_up", 2), ("jabber_detect", 1),
        ("extended_capability", 0),
    ]),
    2: ("identifier 1", [("oui_bits_3_18", 15, 0)]),
    3: ("identifier 2", [("oui_bits_19_24", 15, 10), ("model", 9, 4), ("revision", 3, 0)]),
    4: ("autoneg advertisement", [("next_page", 15), ("remote_fault", 13), ("extended_next_page", 12)]
        + _ABILITY_BITS + [("selector", 4, 0)]),
    5: ("link partner ability", [("next_page", 15), ("acknowledge", 14), ("remote_fault", 13),
                                 ("extended_next_page", 12)] + _ABILITY_BITS + [("selector", 4, 0)]),
    6: ("autoneg expansion", [
        ("next_page_location_able", 6), ("next_page_stored_location", 5), ("parallel_detection_fault", 4),
        ("link_partner_next_page_able", 3), ("next_page_able", 2), ("page_received", 1),
        ("link_partner_autoneg_able", 0),
    ]),
    7: ("next page transmit", [("next_page", 15), ("message_page", 13), ("acknowledge_2", 12),
                               ("toggle", 11), ("code", 10, 0)]),
    8: ("link partner next page", [("next_page", 15), ("acknowledge", 14), ("message_page", 13),
                                   ("acknowledge_2", 12), ("toggle", 11), ("code", 10, 0)]),
    9: ("1000base-t control", [
        ("test_mode", 15, 13), ("master_slave_manual", 12), ("master_slave_master", 11),
        ("multiport_device", 10), ("1000base_t_full", 9), ("1000base_t_half", 8),
    ]),
    10: ("1000base-t status", [
        ("master_slave_fault", 15), ("master_slave_resolved_master", 14), ("local_receiver_ok", 13),
        ("remote_receiver_ok", 12), ("partner_1000base_t_full", 11), ("partner_1000base_t_half", 10),
        ("idle_error_count", 7, 0),
    ]),
    11: ("PSE control", []),
    12: ("PSE status", []),
    13: ("MMD access control", [("function", 15, 14), ("devad", 4, 0)]),
    14: ("MMD access address/data", [("address_data", 15, 0)]),
    15: ("extended status", [("1000base_x_full", 15), ("1000base_x_half", 14), ("1000base_t_full", 13),
                             ("1000base_t_half", 12)]),
}

_MMD_FUNCTIONS = {0: "address", 1: "data, no post increment", 2: "data, post increment on reads and writes",
                  3: "data, post increment on writes only"}
_TEST_MODES = {0: "normal", 1: "transmit waveform", 2: "master jitter", 3: "slave jitter", 4: "distortion"}
_SELECTORS = {1: "IEEE 802.3", 2: "IEEE 802.9 ISLAN-16T", 3: "IEEE 802.5", 4: "IEEE 1394"}


def register_name(reg):
    """The standard name of a register, or "vendor" past 15, or "reserved"."""
    if reg in _LAYOUTS:
        return _LAYOUTS[reg][0]
    return "reserved" if reg < 16 else "vendor"


def _extract(value, entry):
    if len(entry) == 2:
        return bool(value >> entry[1] & 1)
    high, low = entry[1], entry[2]
    return value >> low & ((1 << (high - low + 1)) - 1)


def decode(reg, value):
    """The register as a dictionary (see the module's doc)."""
    if not 0 <= reg <= 31:
        raise ValueError("register %d is out of range (0 to 31)" % reg)
    if not 0 <= value <= 0xFFFF:
        raise ValueError("value %d is out of range (0 to 65535)" % value)
    fields = OrderedDict()
    for entry in _LAYOUTS.get(reg, ("", []))[1]:
        fields[entry[0]] = _extract(value, entry)
    if reg == 0:
        # Bits 6 and 13 together select the speed; it applies only while
        # auto-negotiation is off.
        code = (value >> 5 & 2) | (value >> 13 & 1)
        fields["forced_speed_mbps"] = {0: 10, 1: 100, 2: 1000}.get(code)
    elif reg in (4, 5):
        fields["selector_name"] = _SELECTORS.get(fields["selector"], "reserved")
    elif reg == 9:
        fields["test_mode_name"] = _TEST_MODES.get(fields["test_mode"], "reserved")
    elif reg == 13:
        fields["function_name"] = _MMD_FUNCTIONS[fields["function"]]
    return OrderedDict([("register", reg), ("name", register_name(reg)), ("value", value), ("fields", fields)])


def decode_identifier(id1, id2):
    """OUI, model number and revision from registers 2 and 3. The OUI is a
    24-bit number in its written form (0x0010A1 for 00-10-A1), its bits 1
    and 2, which the registers don't carry, zero. The reading is the
    standard's (IEEE 802.3 22.2.4.3.1); a maker that fills the registers in
    another bit order gets another OUI than the one it registered, which is
    why the raw identifier is shown beside it."""
    # Register 2 bit 15 holds OUI bit 3 and register 3 bit 10 OUI bit 24;
    # OUI bit n is bit (n-1) % 8 of octet (n-1) // 8, counted from the least
    # significant bit, so the bits can't simply be concatenated.
    carried = (id1 & 0xFFFF) << 6 | (id2 & 0xFFFF) >> 10
    octets = [0, 0, 0]
    for n in range(3, 25):
        if carried >> (24 - n) & 1:
            octets[(n - 1) // 8] |= 1 << ((n - 1) % 8)
    oui = octets[0] << 16 | octets[1] << 8 | octets[2]
    return OrderedDict([("oui", oui), ("model", id2 >> 4 & 0x3F), ("revision", id2 & 0xF)])


def oui_text(oui):
    """"00-10-A1"."""
    return "%02X-%02X-%02X" % (oui >> 16 & 0xFF, oui >> 8 & 0xFF, oui & 0xFF)


# The modes of the technology ability field, best first (IEEE 802.3 Annex
# 28B.3 priority), as mii-tool names them: (name, speed, full duplex, ability
# bit in register 1 or 15, advertisement register and bit, partner register
# and bit).
MODES = [
    ("1000baseT-FD", 1000, True, (15, 13), (9, 9), (10, 11)),
    ("1000baseT-HD", 1000, False, (15, 12), (9, 8), (10, 10)),
    ("100baseTx-FD", 100, True, (1, 14), (4, 8), (5, 8)),
    ("100baseT4", 100, False, (1, 15), (4, 9), (5, 9)),
    ("100baseTx-HD", 100, False, (1, 13), (4, 7), (5, 7)),
    ("10baseT-FD", 10, True, (1, 12), (4, 6), (5, 6)),
    ("10baseT-HD", 10, False, (1, 11), (4, 5), (5, 5)),
]
MODE_NAMES = [m[0] for m in MODES]


def _bit(regs, where):
    reg, bit = where
    return reg in regs and bool(regs[reg] >> bit & 1)


def abilities(regs):
    """The modes the status registers say the PHY has: `regs` maps register
    numbers to values (1, and 15 where register 1 says it exists)."""
    if not _bit(regs, (1, 8)):
        regs = dict((r, v) for r, v in regs.items() if r != 15)
    return [m[0] for m in MODES if _bit(regs, m[3])]


def summary(regs):
    """One line, as mii-tool prints it: "1000baseT-FD, link up, autoneg
    complete", or what was forced. `regs` maps register numbers to values:
    0, 1, and for the negotiated mode 4, 5, 9 and 10."""
    control, status = regs[0], regs[1]
    link = "link up" if status & 0x0004 else "link down"
    if control & 0x0800:
        return "powered down, " + link
    if not control & 0x1000:
        code = (control >> 5 & 2) | (control >> 13 & 1)
        speed = {0: 10, 1: 100, 2: 1000}.get(code)
        if speed is None:
            return "forced to a reserved speed, " + link
        duplex = bool(control & 0x0100)
        name = "100baseTx" if speed == 100 else "%dbaseT" % speed
        return "%s-%s forced, %s" % (name, "FD" if duplex else "HD", link)
    if not status & 0x0020:
        return "%s, autoneg not complete" % link
    common = [m[0] for m in MODES if _bit(regs, m[4]) and _bit(regs, m[5])]
    if not common:
        return "no common mode, %s, autoneg complete" % link
    return "%s, %s, autoneg complete" % (common[0], link)


def _field_text(key, value):
    if value is True:
        return key
    if value is False:
        return None
    if value is None:
        return "%s reserved" % key
    if isinstance(value, int):
        return ("%s=0x%X" if key.startswith("oui") else "%s=%d") % (key, value)
    return "%s=%s" % (key, value)


def text(decoded, all_bits=False):
    """One line: "  0 control            0x1140  autoneg_enable full_duplex ...".
    Bits that are clear are left out unless all_bits is set, where they show
    as key=0."""
    parts = []
    for key, value in decoded["fields"].items():
        if all_bits and value is False:
            parts.append("%s=0" % key)
            continue
        shown = _field_text(key, value)
        if shown:
            parts.append(shown)
    return "%2d %-24s 0x%04X  %s" % (decoded["register"], decoded["name"], decoded["value"], " ".join(parts))

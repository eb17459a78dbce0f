"""The e1000 step's checks (see 10-e1000.sh)."""
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from kleg import check, fresh_json, modprobe, monitor, qxphy_json, rows, sh  # noqa: E402

import QXPrimitives as qx  # noqa: E402

IFNAME = "eth0"
# QEMU's 82540EM PHY: identifier registers 2 and 3, and the registers its
# model answers (the others fail the driver's MDIC read: the kernel says EIO).
PHY_ID = (0x0141, 0x0C20)
ANSWERED = (0, 1, 2, 3, 4, 5, 6, 9, 10, 16, 17, 20, 21)
UNANSWERED = 7
BMSR, ANAR = 1, 4
BMSR_LINK = 0x0004
# A bit of the advertisement register: it takes effect only at the next
# auto-negotiation, which nothing starts here, and it is restored.
ANAR_10HALF = 0x0020
C45 = 0x20000000
# A fresh process's listing: the interfaces are asked once per process.
LIST_ROWS = "qx.QXPhySetConfig(0, 0, 0, 1, 0, 1); print(json.dumps(kleg.rows(qx)))"
# More interfaces than a listing that stops at 128 asks.
MANY = 140


def mmd(n):
    return C45 | n << 16


def ifindex(name):
    with open("/sys/class/net/%s/ifindex" % name) as f:
        return int(f.read())


def addresses(found):
    """(interface type, interface address) of each row listed."""
    return [(d["deviceInterfaceType"], d["deviceInterfaceAddress"]) for d in found or []]


def configure_diag():
    qx.QXPhySetConfig(0, 0, 0, 1, 0, 1)
    return rows(qx)


def listing():
    found = configure_diag()
    check("the listing: one row for eth0 (type 2, one port, its interface index)",
          [(d["deviceInterfaceType"], d["deviceInterfaceAddress"], d["numPorts"]) for d in found]
          == [(2, ifindex(IFNAME), 1)], found)
    rc, doc, _ = qxphy_json("--diag", "list")
    ids = [d.get("identifier") for d in (doc or {}).get("devices", [])]
    check("qxphy --diag list shows the PHY's identifier", rc == 0 and ids == [PHY_ID[0] << 16 | PHY_ID[1]], ids)
    return found[0]["deviceHandle"] if found else None


def dump(h):
    values = {}
    for reg in range(32):
        values[reg] = qx.QXPhyReadReg(h, 0, reg)
    print("dump: %s" % " ".join("%d:%d/%04X" % (r, s, v) for r, (s, v) in sorted(values.items())))
    check("a dump: the registers the PHY answers read with status 0",
          all(values[r][0] == 0 for r in ANSWERED), [r for r in ANSWERED if values[r][0]])
    check("a dump: identifier registers 2 and 3", (values[2][1], values[3][1]) == PHY_ID)
    check("a dump: the status register shows the link up", values[BMSR][1] & BMSR_LINK != 0)
    check("a dump: a register the driver refuses (EIO) gives status 1", values[UNANSWERED][0] == 1,
          values[UNANSWERED])


def write_read_back(h):
    status, old = qx.QXPhyReadReg(h, 0, ANAR)
    new = old ^ ANAR_10HALF
    wrote = qx.QXPhyWriteReg(h, 0, ANAR, new)
    back = qx.QXPhyReadReg(h, 0, ANAR)
    restored = qx.QXPhyWriteReg(h, 0, ANAR, old)
    after = qx.QXPhyReadReg(h, 0, ANAR)
    check("a write of the advertisement register reads back", (status, wrote, back) == (0, 0, (0, new)),
          (status, wrote, back))
    check("the advertisement register restored", (restored, after) == (0, (0, old)), (restored, after))
    return old


def refusals(h, anar):
    """Requests this driver would carry out at the wrong register or PHY:
    refused, and the clause-22 register they would have hit is unchanged."""
    other = anar ^ ANAR_10HALF
    cases = [
        ("a clause-45 read (MMD 1 register 0) is refused", lambda: qx.QXPhyReadReg(h, mmd(1), 0)[0]),
        ("a clause-45 write (MMD 7 register 4) is refused", lambda: qx.QXPhyWriteReg(h, mmd(7), ANAR, other)),
        ("a read of port 1, past the PHY, is refused", lambda: qx.QXPhyReadReg(h, 1, 2)[0]),
        ("a write of port 1, past the PHY, is refused", lambda: qx.QXPhyWriteReg(h, 1, ANAR, other)),
    ]
    for description, request in cases:
        status = request()
        now = qx.QXPhyReadReg(h, 0, ANAR)
        check(description, status == 1 and now == (0, anar), "status %d, register 4 now %r" % (status, now))
        if now != (0, anar):
            qx.QXPhyWriteReg(h, 0, ANAR, anar)


def renamed(h):
    """A row follows its interface, not the interface's name."""
    sh("ip", "link", "set", IFNAME, "down")
    sh("ip", "link", "set", IFNAME, "name", "lan0")
    sh("ip", "link", "set", "lan0", "up")
    try:
        got = qx.QXPhyReadReg(h, 0, 2)
        check("after a rename the row still reaches its PHY", got == (0, PHY_ID[0]), got)
    finally:
        sh("ip", "link", "set", "lan0", "down")
        sh("ip", "link", "set", "lan0", "name", IFNAME)
        sh("ip", "link", "set", IFNAME, "up")


def listed_while_down():
    """This driver answers MII requests while its interface is down (unlike
    the PHY library's drivers): the row is there all the same."""
    sh("ip", "link", "set", IFNAME, "down")
    try:
        found = fresh_json(LIST_ROWS)
        check("with eth0 down the e1000 is listed (its driver answers while down)",
              addresses(found)
              == [(2, ifindex(IFNAME))], found)
    finally:
        sh("ip", "link", "set", IFNAME, "up")


def without_cap_net_admin():
    nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all"]
    found, notes = fresh_json(
        "qx.QXPhySetConfig(0, 0, 0, 1, 0, 1); print(json.dumps([kleg.rows(qx), kleg.access_notes(qx)]))", nobody,
        empty=(None, None))
    check("without CAP_NET_ADMIN nothing is listed", found == [], found)
    hit = [n for n in notes or [] if n.get("subject") == IFNAME and "CAP_NET_ADMIN" in n.get("text", "")]
    check("without CAP_NET_ADMIN the access notes name eth0 and the capability", bool(hit), notes)
    rc, doc, err = qxphy_json("--diag", "list", prefix=nobody)
    text = json.dumps(doc) + err
    check("qxphy --diag list without CAP_NET_ADMIN gives the reason, not a guess",
          rc == 1 and "CAP_NET_ADMIN" in text and IFNAME in text and "not installed" not in text, text)


def watch_link_change():
    env = dict(os.environ, PYTHONPATH=os.path.join(os.environ["KLEG_BUILD"], "python3"))
    p = subprocess.Popen([sys.executable, "-m", "qxphy", "--diag", "watch", "0", "0", str(BMSR),
                          "--interval", "0.1", "--count", "200"],
                         stdout=subprocess.PIPE, env=env, universal_newlines=True)
    lines = [p.stdout.readline()]  # the first poll
    monitor("set_link nic0 off")
    time.sleep(1.5)
    monitor("set_link nic0 on")
    time.sleep(1.5)
    p.terminate()
    rest = p.communicate()[0]
    lines += rest.splitlines()
    print("watch:\n" + "".join(l if l.endswith("\n") else l + "\n" for l in lines))
    values = [int(l.split("= 0x")[1].split()[0], 16) for l in lines if "= 0x" in l]
    links = [bool(v & BMSR_LINK) for v in values]
    check("qxphy watch sees the link go down and come back (monitor set_link)",
          links[:1] == [True] and False in links and links[-1] is True, links)


def every_interface():
    """An e1000 whose interface index comes after many others is listed all
    the same: dummy interfaces first, then the driver bound again, which
    gives the NIC a new, higher index."""
    index = None
    pci = os.path.basename(os.path.realpath("/sys/class/net/%s/device" % IFNAME))
    modprobe("dummy", "numdummies=%d" % MANY)
    try:
        with open("/sys/bus/pci/drivers/e1000/unbind", "w") as f:
            f.write(pci)
        with open("/sys/bus/pci/drivers/e1000/bind", "w") as f:
            f.write(pci)
        names = os.listdir("/sys/bus/pci/devices/%s/net" % pci)
        index = ifindex(names[0])
        found = fresh_json(LIST_ROWS)
        check("with %d interfaces before it (index %d), the e1000 is listed" % (MANY, index),
              addresses(found) == [(2, index)], found)
    finally:
        modprobe("-r", "dummy")
        sh("ip", "link", "set", IFNAME, "up")
    if index is None:
        check("the e1000 comes back when bound again", False)
        return
    found = fresh_json(LIST_ROWS)
    check("with the dummy interfaces gone, the same e1000 (index %d) is listed" % index,
          addresses(found) == [(2, index)], found)


def main():
    h = listing()
    if h is None:
        check("the e1000 row is there for the register checks", False)
        return
    dump(h)
    anar = write_read_back(h)
    refusals(h, anar)
    renamed(h)
    listed_while_down()
    without_cap_net_admin()
    watch_link_change()
    every_interface()


main()

"""The kernel-facts step (see 30-kernel-facts.sh)."""
import errno
import fcntl
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from kleg import check, modprobe  # noqa: E402

IFNAME = "eth0"
SIOCGMIIPHY, SIOCGMIIREG = 0x8947, 0x8948
MDIO_PHY_ID_C45 = 0x8000
# struct ifreq: the name, then struct mii_ioctl_data in the union (40 bytes).
IFREQ = "16sHHHH20x"
PPCLAIM, PPRELEASE, PPEXCL = 0x708B, 0x708C, 0x708F
DEVICE = "/dev/parport0"
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all"]


def mii(request, phy_id=0, reg=0):
    """(errno or 0, phy_id, val_out) of one MII request on eth0."""
    import socket
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        buf = bytearray(struct.pack(IFREQ, IFNAME.encode(), phy_id, reg, 0, 0))
        fcntl.ioctl(s.fileno(), request, buf)
        _, phy, _, _, val = struct.unpack(IFREQ, bytes(buf))
        return 0, phy, val
    except OSError as e:
        return e.errno, None, None
    finally:
        s.close()


def read(phy_id, reg):
    return mii(SIOCGMIIREG, phy_id, reg)[::2]


def mii_facts():
    status, phy, _ = mii(SIOCGMIIPHY)
    check("the kernel: e1000 names its PHY (SIOCGMIIPHY)", status == 0, (status, phy))
    if status:
        return
    own = read(phy, 2)
    print("PHY address %d, register 2 %r" % (phy, own))
    for other in (phy + 1, 31):
        check("the kernel: e1000 ignores phy_id (%d reads as %d)" % (other, phy), read(other, 2) == own,
              read(other, 2))
    c45 = MDIO_PHY_ID_C45 | phy << 5 | 1
    check("the kernel: e1000 takes a clause-45 phy_id (MMD 1 register 0) as clause-22 register 0",
          read(c45, 0) == read(phy, 0), (read(c45, 0), read(phy, 0)))
    check("the kernel: e1000 masks reg_num to 5 bits (0x22 reads register 2)", read(phy, 0x22) == own,
          read(phy, 0x22))
    check("the kernel: e1000 has no PHY-library device (/sys/class/net/eth0/phydev)",
          not os.path.exists("/sys/class/net/%s/phydev" % IFNAME))
    code = ("import sys; sys.path.insert(0, %r); import kernel_facts as f; print(f.mii(f.SIOCGMIIPHY)[0])"
            % os.path.dirname(os.path.abspath(__file__)))
    out = subprocess.Popen(NOBODY + [sys.executable, "-c", code], stdout=subprocess.PIPE,
                           universal_newlines=True).communicate()[0].strip()
    check("the kernel: SIOCGMIIPHY without CAP_NET_ADMIN is EPERM", out == str(errno.EPERM), out)


def claim():
    """errno of PPEXCL then PPCLAIM on a fresh descriptor (0: claimed and
    given back)."""
    fd = os.open(DEVICE, os.O_RDWR)
    try:
        fcntl.ioctl(fd, PPEXCL)
        fcntl.ioctl(fd, PPCLAIM)
        fcntl.ioctl(fd, PPRELEASE)
        return 0
    except OSError as e:
        return e.errno
    finally:
        os.close(fd)


def ppdev_facts():
    check("the kernel: an exclusive claim of a free port succeeds", claim() == 0)
    with open("/dev/kmsg", "w") as f:
        f.write("kleg: parport: held begin\n")
    try:
        modprobe("lp")
        got = claim()
        check("the kernel: an exclusive claim of a port lp holds is ENXIO", got == errno.ENXIO,
              errno.errorcode.get(got, got))
        modprobe("-r", "lp")
        code = ("import fcntl, os, sys; fd = os.open(%r, os.O_RDWR); fcntl.ioctl(fd, %d); fcntl.ioctl(fd, %d); "
                "print('held'); sys.stdout.flush(); sys.stdin.read()" % (DEVICE, PPEXCL, PPCLAIM))
        holder = subprocess.Popen([sys.executable, "-c", code], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  universal_newlines=True)
        holder.stdout.readline()
        got = claim()
        holder.stdin.close()
        holder.wait()
        check("the kernel: an exclusive claim of a port another process holds is ENXIO", got == errno.ENXIO,
              errno.errorcode.get(got, got))
    finally:
        with open("/dev/kmsg", "w") as f:
            f.write("kleg: parport: held end\n")


if __name__ == "__main__":
    mii_facts()
    ppdev_facts()

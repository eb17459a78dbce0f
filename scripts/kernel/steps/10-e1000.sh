# The MII path (--diag) against the kernel's own e1000 driver, on QEMU's
# 82540EM: what it lists, reads and writes, what it must refuse (clause 45
# and ports past the PHY, which this driver would answer from the one PHY),
# the reasons without CAP_NET_ADMIN, and a link change seen by `qxphy watch`.

step_guest() {
  ip link set eth0 up
  python3 scripts/kernel/steps/e1000.py
}

# The parallel-port path through the kernel's parport_pc and ppdev on QEMU's
# ISA port: claim and release, the MDIO frames of each wiring as QEMU traces
# the port's registers, the port held by lp and by a second process, a forked
# child, and the raw fallback for a process that may not open /dev/parport0.
# Nothing answers on the cable: reads give the idle level, and the frames
# checked are the ones written.

step_guest() {
  python3 scripts/kernel/steps/parport.py
}

step_host() {
  python3 "$KLEG_REPO/scripts/kernel/steps/parport_trace.py"
}

# The kernel's own answers, asked directly with the raw ioctls and no code of
# the project's: the facts that the emulated kernels (emu/mii/emu_net_kernel,
# emu/lpt/emu_ppdev) model. When a new kernel answers otherwise, this step
# says which fact changed, and the emulators must follow.

step_guest() {
  ip link set eth0 up
  python3 scripts/kernel/steps/kernel_facts.py
}

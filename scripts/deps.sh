#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's archive, when run
# as root and something is missing. Python 2.7 is not in Debian 12: the build
# looks for it under pyenv and says plainly when it finds none.
set -euo pipefail

# libftdi1-dev: the JTAG back end's FTDI MPSSE adapters.
packages=(cmake make g++ pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev
          libusb-1.0-0-dev libftdi1-dev clang libclang-rt-14-dev valgrind python3 python3-dev
          python3-venv python3-setuptools python3-wheel
          iproute2   # ip: the Linux driver stand-in's test makes its veth pair in a namespace
          gdb        # the stack of a forked child that hangs, in the fork test's failure
          # The real-kernel leg (scripts/kernel): QEMU, busybox for its initramfs,
          # depmod and modprobe for the kernel package's modules tree.
          qemu-system-x86 busybox-static kmod
          linux-libc-dev)   # linux/usb/functionfs.h: the board program of the real-kernel leg
# The 32-bit Windows cross build and Wine to run its tests (wine32 is an i386
# package: the architecture is added first).
windows_packages=(g++-mingw-w64-i686 wine wine32:i386)
packages+=("${windows_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" != 0 ]; then
  echo "deps: missing packages (install them as root): ${missing[*]}" >&2
  exit 0
fi
echo "deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if [[ " ${missing[*]} " == *" wine32:i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
apt-get update -q
# Wine is installed with what it recommends, as on the machines where its leg
# was tried; everything else without.
plain=() windows=()
for p in "${missing[@]}"; do
  if [[ " ${windows_packages[*]} " == *" $p "* ]]; then windows+=("$p"); else plain+=("$p"); fi
done
[ ${#plain[@]} -eq 0 ] || apt-get install -y -q --no-install-recommends "${plain[@]}"
[ ${#windows[@]} -eq 0 ] || apt-get install -y -q "${windows[@]}"

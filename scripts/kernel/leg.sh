#!/usr/bin/env bash
# Boots Debian's own kernel under QEMU (TCG) and runs the step files of
# scripts/kernel/steps against its drivers: the e1000 NIC, the ISA parallel
# port (parport_pc, ppdev, lp) and the USB gadget stack. The guest sees the
# host's root read-only over virtio-9p and writes its results to a share in
# the build tree. The kernel package is fetched with apt-get download into
# BUILD/kernel/cache (apt checks it against the archive's signed index) and
# unpacked there, never installed.
#
#   scripts/kernel/leg.sh [--build DIR] [--steps a,b]
#
# Exit status: 0 every check passed, 1 a check failed or the leg could not run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$repo/build
steps=
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --steps) steps=$2; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--steps a,b]" >&2; exit 2 ;;
  esac
done

say() { echo "kernel: $*"; }
cannot() { echo "kernel: $*: real-kernel leg NOT run" >&2; exit 1; }
t0=$(date +%s.%N)
since() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'; }

case "$repo$build" in *[[:space:]]*) cannot "the source or build path holds a space (the guest's kernel command line carries them)";; esac
# The guest mounts its own /proc, /sys and /dev over the host's.
for d in "$repo" "$build"; do
  case $d/ in /proc/*|/sys/*|/dev/*) cannot "$d is under a folder the guest mounts its own over (/proc, /sys, /dev)";; esac
done
ls "$build"/python3/QXPrimitives*.so >/dev/null 2>&1 || cannot "no built module in $build/python3 (scripts/build.sh first)"
qemu-system-x86_64 --version >/dev/null 2>&1 || cannot "qemu-system-x86_64 does not run (Debian package qemu-system-x86; scripts/deps.sh installs it as root)"
busybox=$(dpkg-query -L busybox-static 2>/dev/null | grep -m1 '/bin/busybox$' || true)
[ -n "$busybox" ] || cannot "no static busybox (Debian package busybox-static; scripts/deps.sh installs it as root)"
command -v depmod >/dev/null && command -v modprobe >/dev/null || cannot "no depmod/modprobe (Debian package kmod; scripts/deps.sh installs it as root)"

# -- the kernel package --------------------------------------------------------
work=$build/kernel
cache=$work/cache
mkdir -p "$cache"
image_package() {
  { apt-cache depends linux-image-amd64 2>/dev/null || true; } |
    awk '$1 == "Depends:" && $2 ~ /^linux-image-/ { print $2; exit }'
}
package=$(image_package)
if [ -z "$package" ] && [ "$(id -u)" = 0 ]; then
  apt-get update -q >/dev/null 2>&1 || true
  package=$(image_package)
fi
[ -n "$package" ] || cannot "apt-cache names no kernel image that linux-image-amd64 depends on (apt-get update?)"
kver=${package#linux-image-}
version=$(apt-cache policy "$package" 2>/dev/null | awk '$1 == "Candidate:" { print $2 }')
# apt names the file with the version's epoch colon escaped.
deb=$cache/${package}_${version//:/%3a}_amd64.deb
if [ ! -e "$deb" ]; then
  say "fetching $package $version"
  (cd "$cache" && apt-get download -qq "$package=$version" 2>&1 | grep -v 'unsandboxed' || true)
  [ -e "$deb" ] || cannot "apt-get download $package=$version failed"
fi
kroot=$work/root-$kver
if [ ! -e "$kroot/.unpacked" ] || [ "$kroot/.unpacked" -ot "$deb" ]; then
  rm -rf "$kroot"
  dpkg-deb -x "$deb" "$kroot"
  depmod -b "$kroot" "$kver"
  touch "$kroot/.unpacked"
fi
# An older kernel's package and tree go once a newer one is in use.
for old in "$cache"/*.deb "$work"/root-*; do
  [ "$old" = "$deb" ] || [ "$old" = "$kroot" ] || [ ! -e "$old" ] || rm -rf "$old"
done
vmlinuz=$kroot/boot/vmlinuz-$kver
[ -r "$vmlinuz" ] || cannot "$deb holds no boot/vmlinuz-$kver"

# -- the initramfs: busybox, init and the modules the guest loads ---------------
# lp is included but not loaded at boot; the USB gadget modules are for the
# board's step.
boot_modules="e1000 parport_pc ppdev configfs dummy_hcd libcomposite usb_f_fs"
all_modules="virtio_pci 9pnet_virtio 9p lp $boot_modules"
initrd=$work/initramfs.cpio.gz
stage=$work/initramfs
rm -rf "$stage"
mkdir -p "$stage"/{bin,dev,proc,sys,tmp,lib/modules/"$kver"}
cp "$busybox" "$stage/bin/busybox"
cp "$here/init" "$stage/init"
# shellcheck disable=SC2086  # one word per module
depends=$(modprobe -d "$kroot" -S "$kver" -a --show-depends $all_modules) \
  || cannot "the kernel package lacks a module the guest needs (one of: $all_modules)"
awk '$1 == "insmod" { print $2 }' <<<"$depends" | sort -u |
  while read -r ko; do
    rel=${ko#"$kroot"/}
    mkdir -p "$stage/$(dirname "$rel")"
    cp "$ko" "$stage/$rel"
  done
cp "$kroot/lib/modules/$kver"/modules.{builtin,builtin.modinfo,order} "$stage/lib/modules/$kver/"
depmod -b "$stage" "$kver"
(cd "$stage" && find . | "$busybox" cpio -o -H newc 2>/dev/null | gzip -1 > "$initrd")
say "kernel $kver, initramfs $(du -k "$initrd" | cut -f1) KiB ($(since "$t0") s to prepare)"

# -- the run ----------------------------------------------------------------------
out=$work/results
scratch=$work/scratch
rm -rf "$out"
mkdir -p "$out/monitor" "$scratch"
# A socket's path has room for about 100 bytes: a short folder of its own.
sockets=$(mktemp -d /tmp/kleg.XXXXXX)
trap 'rm -rf "$sockets"' EXIT
qmp=$sockets/qmp
append="console=ttyS0 loglevel=4 panic=-1 rdinit=/init log_buf_len=8M"
# pr_debug lines of the parallel-port stack (mode terminations, 1284 time-outs)
# reach the kernel log, where the steps look for them.
append+=" parport.dyndbg=+p parport_pc.dyndbg=+p ppdev.dyndbg=+p"
append+=" KLEG_REPO=$repo KLEG_BUILD=$build KLEG_KROOT=$kroot KLEG_KVER=$kver"
append+=" KLEG_MODULES=${boot_modules// /,} KLEG_STEPS=$steps KLEG_RESULTS=$out KLEG_SCRATCH=$scratch"
# Every step has 90 s in the guest (guest.sh); the guest as a whole no more
# than this.
guest_seconds=240
t1=$(date +%s.%N)
python3 "$here/monitor.py" "$qmp" "$out/monitor" &
monitor_pid=$!
set +e
timeout "$guest_seconds" qemu-system-x86_64 \
  -name kleg -machine pc,accel=tcg -cpu qemu64 -m 768 -smp 1 \
  -nographic -no-reboot -nodefaults -serial file:"$out/console" \
  -kernel "$vmlinuz" -initrd "$initrd" -append "$append" \
  -qmp unix:"$qmp",server=on,wait=off \
  -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
  -virtfs local,path="$out",mount_tag=results,security_model=none \
  -netdev hubport,id=n0,hubid=0 -device e1000,netdev=n0,id=nic0,romfile= \
  -chardev null,id=lpt0 -device isa-parallel,chardev=lpt0,iobase=0x378,irq=7 \
  -trace 'parallel_ioport_*' -D "$out/trace" \
  < /dev/null > "$out/qemu.log" 2>&1
qemu_rc=$?
set -e
kill $monitor_pid 2>/dev/null || true
wait $monitor_pid 2>/dev/null || true
say "guest ran $(since "$t1") s (the kernel's uptime when the steps began: $(cat "$out/uptime-at-steps" 2>/dev/null || echo ?) s)"

# -- the results --------------------------------------------------------------------
show_tail() { echo "--- last lines of $1:"; tail -n "${2:-30}" "$1" 2>/dev/null | sed 's/^/    /'; }
if [ ! -e "$out/booted" ]; then
  if [ $qemu_rc = 124 ]; then
    say "boot: FAILED: the guest did not come up in $guest_seconds s"
  else
    say "boot: FAILED: the guest did not come up (QEMU exit status $qemu_rc)"
  fi
  show_tail "$out/qemu.log"; show_tail "$out/console"
  exit 1
fi
passed=0 failed=0
if [ ! -e "$out/finished" ]; then
  say "boot: FAILED: the guest stopped before its steps ended (QEMU exit status $qemu_rc)"
  show_tail "$out/console"; show_tail "$out/guest.log"
  failed=1
fi
export KLEG_REPO=$repo KLEG_BUILD=$build KLEG_KROOT=$kroot KLEG_KVER=$kver KLEG_RESULTS=$out
for file in "$here"/steps/[0-9][0-9]-*.sh; do
  name=$(basename "$file" .sh); name=${name#[0-9][0-9]-}
  dir=$out/steps/$name
  if [ -n "$steps" ] && [[ ",$steps," != *",$name,"* ]]; then continue; fi
  if [ ! -d "$dir" ]; then
    say "$name: FAILED: the step did not run"; failed=$((failed + 1)); continue
  fi
  # A step's host part reads what the guest left (the QEMU trace among it).
  if grep -q '^step_host()' "$file"; then
    host_rc=0
    (export STEP="$name" STEP_OUT="$dir"; . "$here/lib.sh"; . "$file"; step_host) >> "$dir/log" 2>&1 || host_rc=$?
    [ $host_rc = 0 ] || printf 'FAIL\t%s\n' "the step's host part ended with status $host_rc" >> "$dir/checks"
  fi
  [ -e "$dir/rc" ] || printf 'FAIL\t%s\n' "the step did not finish" >> "$dir/checks"
  rc=$(cat "$dir/rc" 2>/dev/null || echo 0)
  # 124: guest.sh has said the step ran out of time.
  [ "$rc" = 0 ] || [ "$rc" = 124 ] || printf 'FAIL\t%s\n' "the step's shell ended with status $rc" >> "$dir/checks"
  [ -s "$dir/checks" ] || printf 'FAIL\t%s\n' "the step made no check" >> "$dir/checks"
  ok=$(grep -c '^ok' "$dir/checks" || true)
  bad=$(grep -c '^FAIL' "$dir/checks" || true)
  passed=$((passed + ok)) failed=$((failed + bad))
  say "$name: $ok passed, $bad failed ($(cat "$dir/seconds" 2>/dev/null || echo ?) s)"
  grep '^FAIL' "$dir/checks" | cut -f2- | sed "s/^/kernel: $name: FAILED: /" || true
  [ ! -e "$dir/notes" ] || sed "s/^/kernel: $name: /" "$dir/notes"
  [ "$bad" = 0 ] || echo "kernel: $name: its log: $dir/log"
done
say "$(since "$t0") s in all; results in $out"
echo "kernel: $passed passed, $failed failed"
[ "$failed" = 0 ]

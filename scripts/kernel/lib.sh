# Helpers for the step files, sourced in the guest (POSIX sh, inside the
# host's root) before a step's step_guest and on the host (bash) before its
# step_host. Set: STEP (the step's name), STEP_OUT (its folder in the results
# share), KLEG_REPO (the source tree), KLEG_BUILD (the build tree), KLEG_KROOT
# and KLEG_KVER (the unpacked kernel package and its version), KLEG_RESULTS
# (the results folder, the same path in the guest as on the host).

# check DESCRIPTION COMMAND...: runs COMMAND, records "ok" or "FAIL" for
# DESCRIPTION; its output goes to the step's log. Never stops the step.
check() {
  _desc=$1; shift
  echo "--- check: $_desc"
  if "$@"; then
    printf 'ok\t%s\n' "$_desc" >> "$STEP_OUT/checks"
  else
    printf 'FAIL\t%s\n' "$_desc" >> "$STEP_OUT/checks"
  fi
}

# note TEXT: a line for the step's summary (shown even when all checks pass).
note() {
  printf '%s\n' "$*" >> "$STEP_OUT/notes"
}

# qxphy ARGS...: the project's command from the build tree.
qxphy() {
  PYTHONPATH="$KLEG_BUILD/python3" python3 -m qxphy "$@"
}

# kmod modprobe|rmmod ARGS...: the kernel package's own modules tree.
kmod() {
  _what=$1; shift
  case $_what in
    modprobe) modprobe -d "$KLEG_KROOT" -S "$KLEG_KVER" "$@" ;;
    rmmod) modprobe -d "$KLEG_KROOT" -S "$KLEG_KVER" -r "$@" ;;
  esac
}

# monitor COMMAND: one QEMU monitor (HMP) command, carried out by the host;
# its answer on standard output. Fails after 30 s without an answer.
monitor() {
  _req="$KLEG_RESULTS/monitor/$STEP.$$.$(date +%s%N)"
  mkdir -p "$KLEG_RESULTS/monitor"
  printf '%s\n' "$*" > "$_req.tmp" && mv "$_req.tmp" "$_req.req"
  _n=0
  while [ ! -e "$_req.done" ]; do
    _n=$((_n + 1))
    [ $_n -le 300 ] || { echo "monitor: no answer to '$*'"; return 1; }
    sleep 0.1
  done
  cat "$_req.done"
}

# mark TEXT: a line in the kernel log, so that a step can find its own part.
mark() {
  echo "kleg: $STEP: $*" > /dev/kmsg
}

# kernel_log_since TEXT: the kernel log after the last mark TEXT.
kernel_log_since() {
  dmesg | awk -v m="kleg: $STEP: $1" 'index($0, m) { buf = ""; next } { buf = buf $0 "\n" } END { printf "%s", buf }'
}

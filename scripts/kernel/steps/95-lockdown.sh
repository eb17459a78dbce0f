# Raw port I/O on a locked-down kernel (as Secure Boot leaves it): refused
# even to root, and the reason says so. Lockdown can't be lifted until the
# next boot, so this step comes after every other one but the kernel log's.

locked_down() { grep -q '\[integrity\]' /sys/kernel/security/lockdown; }

step_guest() {
  mountpoint -q /sys/kernel/security || mount -t securityfs securityfs /sys/kernel/security
  echo integrity > /sys/kernel/security/lockdown
  check "the kernel is locked down (integrity)" locked_down
  # Without ppdev the raw fallback is the only path.
  kmod rmmod ppdev
  python3 - <<'PY'
import sys
sys.path.insert(0, "scripts/kernel")
from kleg import check, fresh_json, notes_text

found, notes = fresh_json("qx.QXPhySetConfig(0, 0, 1, 0, 0, 1); print(json.dumps([kleg.rows(qx), kleg.access_notes(qx)]))",
                          empty=(None, None))
check("locked down, root: nothing listed, and the notes say the kernel is locked down",
      found == [] and "locked down" in notes_text(notes), notes)
PY
  kmod modprobe ppdev
}

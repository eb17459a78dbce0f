# The kernel log of the whole run: no error or warning from the loading of
# the drivers under test on
# (the refusals the held-port checks provoke on purpose excepted, between
# their marks), and no IEEE 1284 mode that the kernel had to terminate for
# us, nor its wait for an acknowledge no PHY cable sends.

step_guest() {
  dmesg -r > "$STEP_OUT/dmesg-raw"
  python3 - "$STEP_OUT/dmesg-raw" <<'PY'
import re, sys
sys.path.insert(0, "scripts/kernel")
from kleg import check

LINE = re.compile(r"^<(\d+)>\[\s*[\d.]+\] (.*)$")
# What parport and ppdev say when an exclusive claim is refused: the port has
# another device (lp), or another process holds it exclusively.
PROVOKED = ("cannot grant exclusive access for device ppdev", "no more devices allowed",
            "failed to register device!")
TERMINATION = ("negotiated back to compatibility mode because user-space forgot", "Timeout at event")

begun = held = False
bad, terminations = [], []
for raw in open(sys.argv[1], errors="replace"):
    m = LINE.match(raw.rstrip("\n"))
    if not m:
        continue
    level, text = int(m.group(1)) & 7, m.group(2)
    if "kleg: drivers load" in text:
        begun = True
    elif "kleg: parport: held begin" in text:
        held = True
    elif "kleg: parport: held end" in text:
        held = False
    if any(t in text for t in TERMINATION):
        terminations.append(text)
    if begun and level <= 4 and not (held and any(p in text for p in PROVOKED)):
        bad.append(text)
check("the kernel log: no error or warning from the drivers' loading on", begun and not bad,
      bad[:10] if begun else "the log has lost its start (log_buf_len)")
check("the kernel log: no mode termination and no IEEE 1284 time-out", not terminations, terminations[:6])
PY
}

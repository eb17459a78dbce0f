# The guest came up with the host's root and the results share: the build
# tree's module imports and the drivers under test are loaded.

has_module() { grep -q "^$1 " /proc/modules; }
monitor_answers() { monitor info name | grep -q kleg; }

step_guest() {
  check "the build's module imports in the guest" \
    env PYTHONPATH="$KLEG_BUILD/python3" python3 -c 'import QXPrimitives'
  for m in e1000 parport_pc ppdev; do
    check "module $m is loaded" has_module "$m"
  done
  check "the QEMU monitor answers" monitor_answers
}

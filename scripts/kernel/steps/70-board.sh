# The USB board through the kernel's own stacks: board_gadget presents it on
# dummy_hcd (a configfs gadget with MS OS descriptors, one FunctionFS
# function that takes every control request), and the shipped library and
# the tavik tool reach it through usbfs and the system's libusb. No udev
# daemon runs in the guest: the library sees the bus as libusb alone does.

BOARD_NAME=tavik
BOARD_TMP=${TMPDIR:-/tmp}
BOARD_FFS=$BOARD_TMP/ffs-$BOARD_NAME
BOARD_GADGET=/sys/kernel/config/usb_gadget/$BOARD_NAME
BOARD_LOG=$BOARD_TMP/board-gadget.log
BOARD_STATUS=$BOARD_TMP/board-gadget.status
BOARD_USBMON=$BOARD_TMP/board-usbmon.txt

board_bin() { _bin=$1; shift; "$KLEG_BUILD/board/$_bin" "$@"; }

# board_up LABEL BOARD_GADGET_ARGS...: the gadget made and the board program
# started; waits until the host has configured the board.
board_up() {
  _label=$1; shift
  sh "$KLEG_REPO/tests/gadget/gadget.sh" up $BOARD_NAME $BOARD_FFS || return 1
  : > $BOARD_LOG
  : > $BOARD_STATUS
  _udc=$(ls /sys/class/udc | head -n 1)
  # FunctionFS has no configfs folder for MS OS features: they come with
  # board_gadget's descriptors.
  echo "configfs function folder: $(ls $BOARD_GADGET/functions/ffs.$BOARD_NAME)"
  board_bin board_gadget --ffs $BOARD_FFS --gadget $BOARD_GADGET --udc "$_udc" --log $BOARD_LOG \
    --status $BOARD_STATUS "$@" > "$STEP_OUT/board-$_label.err" 2>&1 &
  BOARD_PID=$!
  _n=0
  until grep -q '^enabled' $BOARD_STATUS 2>/dev/null; do
    _n=$((_n + 1))
    [ $_n -le 200 ] || { echo "the board was not configured by the host in 20 s"; return 1; }
    sleep 0.1
  done
}

board_down() {
  kill $BOARD_PID 2>/dev/null
  wait $BOARD_PID 2>/dev/null
  sh "$KLEG_REPO/tests/gadget/gadget.sh" down $BOARD_NAME $BOARD_FFS
  cp $BOARD_LOG "$STEP_OUT/requests-$1.log" 2>/dev/null
}

# kernel_case FILTER: cases of board_kernel_check, each in a process of its own.
kernel_case() {
  for _case in $(board_bin board_kernel_check --gtest_list_tests --gtest_filter="$1" |
                 awk '/^[^ ]/ { suite = $1; next } { print suite $1 }'); do
    check "$_case" env BOARD_GADGET_LOG=$BOARD_LOG BOARD_USBMON=$BOARD_USBMON \
      "$KLEG_BUILD/board/board_kernel_check" --gtest_filter="$_case"
  done
}

# tavik_says PATTERN ARGS...: tavik ARGS succeeds and prints PATTERN.
tavik_says() {
  _pattern=$1; shift
  _out=$(board_bin tavik "$@" 2>&1); _rc=$?
  printf '%s\n' "$_out"
  [ $_rc = 0 ] && printf '%s\n' "$_out" | grep -q -- "$_pattern"
}

# tavik_split_or_refused ARGS...: a request above the stack's 4096 bytes
# either goes (split by address) or is refused with a message naming the limit.
tavik_split_or_refused() {
  _out=$(board_bin tavik "$@" 2>&1); _rc=$?
  printf '%s\n' "$_out" | tail -n 5
  { [ $_rc = 0 ] && printf '%s\n' "$_out" | grep -q ": ok$"; } ||
    { [ $_rc = 1 ] && printf '%s\n' "$_out" | grep -q "4096"; }
}

tavik_tool() {
  check "tavik list" tavik_says "1 board(s) found" list
  check "tavik info" tavik_says "|TAVIK-GADGET" info
  check "tavik eeprom write" tavik_says "WriteEEPROM: ok" eeprom write 1 0x40 deadbeef
  check "tavik eeprom read" tavik_says " de ad be ef" eeprom read 1 0x40 4
  check "tavik eeprom read of 4097 bytes" tavik_split_or_refused eeprom read 1 0 4097
  check "tavik reg write" tavik_says "WriteLocalReg: ok" reg write 0x30 0x12345678
  check "tavik reg read" tavik_says "0x12345678" reg read 0x30
  check "tavik spi config" tavik_says "ConfigSPI: ok" spi config 1 0 1 0 4 8
  check "tavik spi enable" tavik_says "SPI_Enable: ok" spi enable
  check "tavik spi write" tavik_says "WriteSPI: ok" spi write 0x90 0x33
  check "tavik spi read" tavik_says "0x33" spi read 0x90
  check "tavik spi disable" tavik_says "SPI_Disable: ok" spi disable
  check "tavik swif configure" tavik_says "ConfigureSWIF: ok" swif configure
  check "tavik swif start" tavik_says "StartSWIF: ok" swif start
  check "tavik swif write" tavik_says "WriteSWIF: ok" swif write 68656c6c6f
  check "tavik swif stop" tavik_says "StopSWIF: ok" swif stop
  check "tavik reset" tavik_says "ResetTavik: ok" reset
  sleep 2
}

# usbmon's text interface for every bus, copied as it comes: what the host
# puts on the bus, whether or not the gadget side lets it through.
usbmon_up() {
  kmod modprobe usbmon || return 1
  [ -d /sys/kernel/debug/usb ] || mount -t debugfs none /sys/kernel/debug || return 1
  cat /sys/kernel/debug/usb/usbmon/0u > $BOARD_USBMON &
  USBMON_PID=$!
}

step_guest() {
  mark "board"
  check "usbmon captures the bus" usbmon_up
  # The board with its GUID on interface 0 of one, then on interface 1 of
  # two; the downloads last, the longest when the board is not seen back.
  if board_up one-interface --unplug-on 0x0277; then
    kernel_case 'KernelBoard.TheBoardIsFound*:KernelBoard.EveryCommand*:KernelBoard.AStalled*'
    kernel_case 'KernelBoard.Requests*:Sizes/KernelBoardSplit.*:Sizes/KernelBoardRefusal.*'
    kernel_case 'KernelBoard.ASecondInitTavik*:KernelBoard.AnUnplug*:KernelBoard.AReset*'
    tavik_tool
  else
    check "the board is presented on interface 0" false
  fi
  board_down one-interface

  if board_up guid-on-interface-1 --interfaces 2 --guid-interface 1; then
    kernel_case 'KernelBoard.TheBoardIsFound*:KernelBoard.EveryCommand*:Sizes/KernelBoardDownload.*/1'
  else
    check "the board is presented on interface 1 of two" false
  fi
  board_down guid-on-interface-1

  if board_up downloads; then
    kernel_case 'Sizes/KernelBoardDownload.*'
    head -c 3000 /dev/urandom > $BOARD_TMP/board-tool-image.bin
    check "tavik flash" tavik_says "firmware installed; 1 board(s) found" flash $BOARD_TMP/board-tool-image.bin
  else
    check "the board is presented for the downloads" false
  fi
  board_down downloads

  kill $USBMON_PID 2>/dev/null
  cp $BOARD_USBMON "$STEP_OUT/usbmon.txt"
  [ -e /run/udev/control ] && note "a udev daemon ran" || note "no udev daemon ran"
  kernel_log_since "board" > "$STEP_OUT/kernel.log"
}

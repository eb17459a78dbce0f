# Firmware downloads to the board on the kernel's own USB stacks: images of
# 0, 5000 and 70000 bytes and one through the tavik tool, each ending with
# the board gone from the bus and back; then one with the GUID on interface 1
# of two.
. scripts/kernel/steps/board.lib

step_guest() {
  mark "board-firmware"
  check "usbmon captures the bus" usbmon_up
  if board_up firmware; then
    kernel_case 'Sizes/KernelBoardDownload.*'
    head -c 3000 /dev/urandom > $BOARD_TMP/board-tool-image.bin
    check "tavik flash" tavik_says "firmware installed; 1 board(s) found" flash $BOARD_TMP/board-tool-image.bin
  else
    check "the board is presented" false
  fi
  board_down firmware

  if board_up guid-on-interface-1 --interfaces 2 --guid-interface 1; then
    kernel_case 'Sizes/KernelBoardDownload.*/1'
  else
    check "the board is presented on interface 1 of two" false
  fi
  board_down guid-on-interface-1
  usbmon_down
  kernel_log_since "board-firmware" > "$STEP_OUT/kernel.log"
}

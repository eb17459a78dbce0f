# The board through the kernel's own USB stacks: discovery, every command,
# requests at and above the stack's 4096 bytes, two InitTavik, a slow board,
# a reset and an unplug during a request; with the GUID on interface 0 of one, then on
# interface 1 of two.
. scripts/kernel/steps/board.lib

step_guest() {
  mark "board"
  check "usbmon captures the bus" usbmon_up
  if board_up one-interface --unplug-on 0x0277 --slow 0x7001=1500 --slow 0x7002=3000; then
    kernel_case 'KernelBoard.TheBoardIsFound*:KernelBoard.EveryCommand*:KernelBoard.AStalled*'
    kernel_case 'KernelBoard.Requests*:Sizes/KernelBoardSplit.*:Sizes/KernelBoardRefusal.*'
    kernel_case 'KernelBoard.ASecondInitTavik*:KernelBoard.ASlow*:KernelBoard.AnAnswerPast*'
    kernel_case 'KernelBoard.AnUnplug*:KernelBoard.AReset*'
    tavik_tool
  else
    check "the board is presented on interface 0" false
  fi
  board_down one-interface

  if board_up guid-on-interface-1 --interfaces 2 --guid-interface 1; then
    kernel_case 'KernelBoard.TheBoardIsFound*:KernelBoard.EveryCommand*'
  else
    check "the board is presented on interface 1 of two" false
  fi
  board_down guid-on-interface-1
  usbmon_down
  kernel_log_since "board" > "$STEP_OUT/kernel.log"
}

#!/bin/sh
# The board's USB device in configfs: the identity the host sees, one
# configuration holding one FunctionFS function, and the MS OS descriptors'
# device part (os_desc: the vendor code of their requests and the "MSFT100"
# signature of string descriptor 0xEE). The function's compatible ID and
# interface GUID come from board_gadget with its descriptors, the only way
# FunctionFS takes them.
#
#   gadget.sh up NAME FFSDIR     the gadget and its function, FunctionFS mounted on FFSDIR
#   gadget.sh down NAME FFSDIR   unbound and removed again
#
# board_gadget binds the gadget to the UDC once its descriptors are in.
set -eu
configfs=/sys/kernel/config
what=$1 name=$2 ffs=$3
g=$configfs/usb_gadget/$name

# pid.codes' test identity: no real product answers to it.
vendor=0x1209 product=0x0001
# Any request code the board's own requests (0xA0) don't use.
os_vendor_code=0xCD

up() {
  [ -d $configfs/usb_gadget ] || mount -t configfs none $configfs
  mkdir $g
  echo $vendor > $g/idVendor
  echo $product > $g/idProduct
  echo 0x0100 > $g/bcdDevice
  echo 0x0200 > $g/bcdUSB
  mkdir $g/strings/0x409
  echo "Tavik" > $g/strings/0x409/manufacturer
  echo "Tavik DAC interface board" > $g/strings/0x409/product
  echo "GADGET0001" > $g/strings/0x409/serialnumber
  mkdir $g/configs/c.1
  mkdir $g/configs/c.1/strings/0x409
  echo "board" > $g/configs/c.1/strings/0x409/configuration
  echo 100 > $g/configs/c.1/MaxPower
  mkdir $g/functions/ffs.$name
  ln -s $g/functions/ffs.$name $g/configs/c.1/
  echo 1 > $g/os_desc/use
  echo $os_vendor_code > $g/os_desc/b_vendor_code
  echo MSFT100 > $g/os_desc/qw_sign
  ln -s $g/configs/c.1 $g/os_desc/
  mkdir -p "$ffs"
  mount -t functionfs $name "$ffs"
}

down() {
  [ -d $g ] || return 0
  echo "" > $g/UDC 2>/dev/null || true
  umount "$ffs" 2>/dev/null || true
  rm -f $g/os_desc/c.1 $g/configs/c.1/ffs.$name
  rmdir $g/functions/ffs.$name $g/configs/c.1/strings/0x409 $g/configs/c.1 $g/strings/0x409 $g
}

case $what in
  up) up ;;
  down) down ;;
  *) echo "usage: gadget.sh up|down NAME FFSDIR" >&2; exit 2 ;;
esac

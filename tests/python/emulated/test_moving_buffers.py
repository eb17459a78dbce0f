"""Buffers that move, shrink or close while a call runs, on the emulated
bridge: the back ends work on a private copy of the bytes the call uses,
and what the call wrote goes back into the buffer as it is after the call.
Both interpreters behave alike."""
import array
import ctypes
import mmap
import os
import signal
import subprocess
import sys
import textwrap
import threading
import time
import unittest

import QXPrimitives as qx
from emu_bridge import EMU, bridge_row, buf, select_bypass

IDCODE_LOW_BYTE = (0x1A2B3000 | 0x3A6 | 1) & 0xFF
UNDER_SANITIZER = "san" in os.environ.get("LD_PRELOAD", "")


class Index(object):
    """An integer whose conversion runs `action` first."""

    def __init__(self, value, action):
        self.value, self.action = value, action

    def __index__(self):
        self.action()
        return self.value

    __int__ = __index__


def after_a_while(action, delay=0.15):
    """Runs `action` on another thread `delay` seconds from now; the thread
    and what the action raised, if anything, for the caller to look at."""
    raised = []

    def run():
        time.sleep(delay)
        try:
            action()
        except Exception as e:  # noqa: BLE001 - reported to the test
            raised.append(e)

    thread = threading.Thread(target=run)
    thread.start()
    return thread, raised


class BuffersThatMove(unittest.TestCase):
    def setUp(self):
        self.handle = bridge_row()

    def test_ctypes_buffer_resized_by_a_conversion_gets_the_scan(self):
        # ctypes buffers count no exports: a resize moves the memory although
        # the buffer was parsed already. The IDCODE lands in the new block.
        h = self.handle
        tdo = (ctypes.c_ubyte * 4)()
        qx.QXPhyJtagReset(h)
        moved = Index(0, lambda: ctypes.resize(tdo, 1 << 16))
        self.assertEqual(qx.QXPhyJtagDR(h, buf(4), 32, tdo, moved), 0)
        self.assertEqual(ctypes.string_at(ctypes.addressof(tdo), 1), bytearray([IDCODE_LOW_BYTE]))

    def test_ctypes_buffer_resized_by_another_thread_during_a_poll(self):
        h = self.handle
        select_bypass(h)
        # Past ctypes' inline storage: the memory is a heap block of its own,
        # which the resize frees.
        tdo = (ctypes.c_ubyte * 64)(0x55, 0x66)
        thread, raised = after_a_while(lambda: ctypes.resize(tdo, 1 << 16))
        self.assertEqual(qx.QXPhyJtagDR(h, buf([0x02]), 8, tdo, 400), 1)
        thread.join()
        self.assertEqual(raised, [])
        # The bypass bit ahead of the byte shifted in, in the block the
        # buffer has now; the byte past the scan is as it was.
        self.assertEqual(bytearray(ctypes.string_at(ctypes.addressof(tdo), 2)), bytearray([0x04, 0x66]))

    def test_only_the_bytes_a_scan_wrote_go_back(self):
        # Another thread's change to the rest of the buffer survives the call.
        h = self.handle
        select_bypass(h)
        tdo = buf([0x55] * 16)

        def change():
            tdo[10] = 0x77

        thread, raised = after_a_while(change)
        self.assertEqual(qx.QXPhyJtagDR(h, buf([0x02]), 8, tdo, 400), 1)
        thread.join()
        self.assertEqual(raised, [])
        self.assertEqual(tdo[0], 0x04)
        self.assertEqual(tdo[10], 0x77)

    def test_a_buffer_closed_during_the_call_gets_the_status_and_no_bytes(self):
        # The buffer was good when the call began and the call ran: its
        # status is returned, and a buffer closed meanwhile gets nothing.
        h = self.handle
        select_bypass(h)
        tdo = mmap.mmap(-1, 4)
        thread, raised = after_a_while(tdo.close)
        self.assertEqual(qx.QXPhyJtagDR(h, buf([0x02]), 8, tdo, 400), 1)
        thread.join()
        self.assertEqual(raised, [])
        self.assertRaises(ValueError, tdo.__getitem__, 0)

    def test_an_interrupted_read_keeps_the_bytes_read(self):
        h = self.handle
        self.assertEqual(qx.QXPhyWriteMem(h, 0, 0x200, buf([1, 2, 3, 4, 5, 6])), 0)
        expected = buf(6)
        self.assertEqual(qx.QXPhyReadMem(h, 0, 0x200, expected), 0)
        # Register 22 read, window mode and address written (two phases
        # each), bytes 0 to 2 read: twelve phases, then byte 3 never comes.
        EMU.QXEmuSilenceAfter(12)

        class Alarm(Exception):
            pass

        def handler(signum, frame):
            raise Alarm()

        self.addCleanup(signal.signal, signal.SIGALRM, signal.SIG_DFL)
        signal.signal(signal.SIGALRM, handler)
        signal.setitimer(signal.ITIMER_REAL, 0.2)
        data = buf([0xEE] * 6)
        self.assertRaises(Alarm, qx.QXPhyReadMem, h, 0, 0x200, data)
        EMU.QXEmuSilenceAfter(-1)
        self.assertEqual(data.tolist(), expected.tolist()[:3] + [0xEE] * 3)


# Run in a fresh interpreter with its address space limited to what it uses
# now and 64 MiB more, a 1 GiB map mapped before the limit.
LIMITED = textwrap.dedent("""
    import mmap, resource, sys
    import QXPrimitives as qx
    from emu_bridge import bridge_row, buf
    h = bridge_row()
    big = mmap.mmap(-1, 1 << 30)
    with open("/proc/self/status") as status:
        size = [int(l.split()[1]) * 1024 for l in status if l.startswith("VmSize:")][0]
    resource.setrlimit(resource.RLIMIT_AS, (size + (64 << 20), resource.RLIM_INFINITY))
    qx.QXPhyJtagReset(h)
    print(qx.QXPhyJtagIR(h, buf([1, 0]), 11, big))
    print("%d %d" % (qx.QXPhyJtagDR(h, buf(4), 32, big, 0), bytearray(big[:1])[0]))
    try:
        qx.QXPhyReadMem(0, 0, 0, big)  # refused at once once the buffer is taken
    except MemoryError:
        print("MemoryError")
""")


@unittest.skipIf(UNDER_SANITIZER, "the sanitizers' shadow memory needs more address space than the limit leaves")
class CopiesBoundedToTheCall(unittest.TestCase):
    def test_scans_copy_their_bytes_and_a_copy_that_cannot_be_made_raises_memory_error(self):
        process = subprocess.Popen([sys.executable, "-c", LIMITED], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        out, err = process.communicate()
        self.assertEqual(process.returncode, 0, err)
        self.assertEqual(out.decode("ascii").split(), ["0", "0", str(IDCODE_LOW_BYTE), "MemoryError"])


if __name__ == "__main__":
    unittest.main()

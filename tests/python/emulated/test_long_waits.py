"""Long waits on the emulated bridge, the ticks on the real clock: a call
that waits leaves the interpreter to other threads, a signal handler that
raises ends it within a few poll checks (about every 10 ms), and the next
call works as usual. Calls stay one at a time."""
import os
import signal
import sys
import threading
import time
import unittest

import QXPrimitives as qx
from emu_bridge import EMU, POLL_LIMIT, VENDOR_ID_HIGH, bridge_row, buf, select_bypass

# A generous bound on how long a raising handler may take to end a call; the
# figure measured is printed with each case.
INTERRUPT_BOUND = 2.0


class Alarm(Exception):
    pass


def report(what, seconds):
    sys.stderr.write("\n  %s: %.1f ms\n" % (what, seconds * 1000.0))


class StuckWaits(unittest.TestCase):
    def setUp(self):
        self.handle = bridge_row()
        self.addCleanup(signal.signal, signal.SIGALRM, signal.SIG_DFL)
        self.addCleanup(signal.setitimer, signal.ITIMER_REAL, 0)

    # Each stuck wait: how to make it, and the call that waits.
    def stuck_calls(self):
        h = self.handle

        def raw_poll():
            select_bypass(h)
            return qx.QXPhyJtagDR(h, buf(1), 8, buf(1), 10000)

        def register_poll():
            EMU.QXEmuSilenceAfter(0)
            return qx.QXPhyReadReg(h, 0, 2)

        def memory_write():
            EMU.QXEmuSilenceAfter(0)
            return qx.QXPhyWriteMem(h, 0, 0, buf(65536))

        return [("10 s raw data-scan poll", raw_poll), ("silent bridge register read", register_poll),
                ("64 KiB write to a silent bridge", memory_write)]

    def next_access_works(self):
        EMU.QXEmuSilenceAfter(-1)
        self.assertEqual(qx.QXPhyReadReg(self.handle, 0, 2), (0, VENDOR_ID_HIGH))
        select_bypass(self.handle)
        tdo = buf([0x55])
        self.assertEqual(qx.QXPhyJtagDR(self.handle, buf([0x02]), 8, tdo, 0), 0)
        self.assertEqual(tdo[0], 0x04)  # the bypass bit ahead of the byte shifted in

    def test_sigalrm_handler_exception_ends_the_wait(self):
        for what, call in self.stuck_calls():
            fired = []

            def handler(signum, frame):
                fired.append(time.time())
                raise Alarm()

            signal.signal(signal.SIGALRM, handler)
            signal.setitimer(signal.ITIMER_REAL, 0.2)
            start = time.time()
            self.assertRaises(Alarm, call)
            ended = time.time()
            self.assertEqual(len(fired), 1, what)
            report("%s, signal to exception" % what, ended - fired[0])
            self.assertLess(ended - fired[0], INTERRUPT_BOUND, what)
            self.assertLess(ended - start, INTERRUPT_BOUND + 0.2, what)
            self.next_access_works()

    def test_ctrl_c_raises_keyboard_interrupt(self):
        select_bypass(self.handle)
        timer = threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT))
        timer.start()
        start = time.time()
        try:
            self.assertRaises(KeyboardInterrupt, qx.QXPhyJtagDR, self.handle, buf(1), 8, buf(1), 10000)
        finally:
            timer.join()
        self.assertLess(time.time() - start, 0.2 + INTERRUPT_BOUND)
        self.next_access_works()

    def test_a_handler_that_returns_lets_the_wait_go_on(self):
        fired = []
        signal.signal(signal.SIGALRM, lambda signum, frame: fired.append(signum))
        signal.setitimer(signal.ITIMER_REAL, 0.1)
        select_bypass(self.handle)
        start = time.time()
        self.assertEqual(qx.QXPhyJtagDR(self.handle, buf(1), 8, buf(1), 500), 1)
        self.assertEqual(fired, [signal.SIGALRM])
        self.assertGreaterEqual(time.time() - start, 0.5)

    def test_a_handler_may_call_the_module_during_a_wait(self):
        # The handler runs once the poll has let the module go; the poll
        # then starts over with what is left of its time limit (the handler's
        # listing leaves the TAP as it was).
        got = []

        def handler(signum, frame):
            got.append(qx.QXPhyEnumDevice(0)["deviceHandle"])

        signal.signal(signal.SIGALRM, handler)
        signal.setitimer(signal.ITIMER_REAL, 0.1)
        select_bypass(self.handle)
        start = time.time()
        self.assertEqual(qx.QXPhyJtagDR(self.handle, buf(1), 8, buf(1), 500), 1)
        elapsed = time.time() - start
        self.assertEqual(got, [self.handle])
        self.assertGreaterEqual(elapsed, 0.5)
        self.assertLess(elapsed, 0.5 + INTERRUPT_BOUND)
        self.next_access_works()

    def test_a_handler_may_join_a_thread_that_calls_the_module(self):
        select_bypass(self.handle)
        results, alive = [], []
        worker = threading.Thread(target=lambda: results.append(qx.QXPhyEnumDevice(0)["status"]))

        def handler(signum, frame):
            worker.join(3.0)
            alive.append(worker.is_alive())

        signal.signal(signal.SIGALRM, handler)
        signal.setitimer(signal.ITIMER_REAL, 0.2)
        started = threading.Timer(0.1, worker.start)
        started.start()
        self.assertEqual(qx.QXPhyJtagDR(self.handle, buf(1), 8, buf(1), 1000), 1)
        started.join()
        worker.join()
        self.assertEqual((alive, results), ([False], [0]))

    def test_a_call_queued_behind_another_threads_call_is_interrupted(self):
        # The main thread waits for the module while another thread polls:
        # Ctrl-C ends that wait, long before the poll ends.
        select_bypass(self.handle)
        poller = threading.Thread(target=qx.QXPhyJtagDR, args=(self.handle, buf(1), 8, buf(1), 3000))
        poller.start()
        time.sleep(0.1)
        timer = threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT))
        timer.start()
        start = time.time()
        try:
            self.assertRaises(KeyboardInterrupt, qx.QXPhyReadReg, self.handle, 0, 2)
            queued = time.time() - start
        finally:
            timer.join()
            poller.join()
        report("queued call, start to KeyboardInterrupt", queued)
        self.assertLess(queued, 0.2 + INTERRUPT_BOUND)
        self.next_access_works()


class OtherThreads(unittest.TestCase):
    def setUp(self):
        self.handle = bridge_row()

    def test_another_thread_runs_while_a_poll_waits(self):
        stamps, stop = [], threading.Event()

        def count():
            while not stop.is_set():
                stamps.append(time.time())
                time.sleep(0.001)

        worker = threading.Thread(target=count)
        worker.start()
        try:
            select_bypass(self.handle)
            start = time.time()
            self.assertEqual(qx.QXPhyJtagDR(self.handle, buf(1), 8, buf(1), 1000), 1)
            ended = time.time()
        finally:
            stop.set()
            worker.join()
        during = [t for t in stamps if start + 0.1 < t < ended - 0.1]
        # Held for the whole call, the interpreter lock would leave none.
        self.assertGreater(len(during), 5)

    def test_calls_from_two_threads_run_one_after_the_other(self):
        # A call made on another thread while a poll waits comes back only
        # once the poll has ended: also one that could never wait itself (a
        # listing, a refused handle), which otherwise runs at once.
        calls = [
            ("register read", lambda: qx.QXPhyReadReg(self.handle, 0, 2), (0, VENDOR_ID_HIGH)),
            ("listing", lambda: qx.QXPhyEnumDevice(0)["status"], 0),
            ("refused handle", lambda: qx.QXPhyReadReg(0, 0, 2), (1, 0xDEAD)),
        ]
        for name, call, expected in calls:
            select_bypass(self.handle)
            polling, got = threading.Event(), {}

            def other():
                polling.wait()
                time.sleep(0.1)
                got["result"] = call()
                got["returned"] = time.time()

            thread = threading.Thread(target=other)
            thread.start()
            polling.set()
            start = time.time()
            self.assertEqual(qx.QXPhyJtagDR(self.handle, buf(1), 8, buf(1), 500), 1, name)
            thread.join()
            self.assertGreaterEqual(got["returned"] - start, 0.5, name)
            self.assertEqual(got["result"], expected, name)


    def test_reads_while_another_thread_configures(self):
        # Runs on another thread refill the table while this one reads
        # through a handle of it: every read answers from a whole row (and
        # the threaded leg sees no access to the table outside the module).
        qx.QXPhySetConfig(1, 0, 0, 0, 0, 1)
        h = qx.QXPhyEnumDevice(0)["deviceHandle"]
        stop = threading.Event()

        def configure():
            while not stop.is_set():
                qx.QXPhySetConfig(1, 0, 0, 0, 0, 1)

        thread = threading.Thread(target=configure)
        thread.start()
        try:
            results = set(qx.QXPhyReadReg(h, 0, 2) for _ in range(2000))
        finally:
            stop.set()
            thread.join()
        self.assertEqual(results, set([(0, VENDOR_ID_HIGH)]))


class SilentBridgeMemory(unittest.TestCase):
    def test_a_write_stops_at_the_first_byte_the_bridge_never_finishes(self):
        h = bridge_row()
        # Register 22 read (command, read), window mode and address written
        # (command, write each), bytes 0 to 2: twelve phases, then silence.
        EMU.QXEmuSilenceAfter(12)
        writes = EMU.QXEmuMdioWrites()
        start = time.time()
        self.assertEqual(qx.QXPhyWriteMem(h, 0, 0x0100, buf(65536)), 1)
        elapsed = time.time() - start
        report("64 KiB write, bridge silent from byte 3", elapsed)
        self.assertEqual(EMU.QXEmuMdioWrites() - writes, 5)  # mode, address, bytes 0 to 2
        # Byte 3's command is the one access made to the silent bridge: no
        # further byte, no restoring write, each of which would wait out a
        # poll limit of its own.
        self.assertEqual(EMU.QXEmuSilentPhases(), 1)
        self.assertLess(elapsed, POLL_LIMIT * 4)
        self.assertEqual(EMU.QXEmuPortRegister(0, 30), 0x0100)


if __name__ == "__main__":
    unittest.main()

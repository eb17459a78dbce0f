"""The process around the module, on the emulated bridge: the interpreter
exits cleanly while daemon threads are inside the module's functions, and
the child of a fork made while another thread is inside a call starts with
the module usable."""
import os
import re
import select
import signal
import subprocess
import sys
import textwrap
import threading
import time
import unittest

import QXPrimitives as qx
from emu_bridge import VENDOR_ID_HIGH, bridge_row, buf, select_bypass

# Each function with arguments that reach the bridge row `h`.
CALLS = {
    "QXPhySetConfig": "(0, 0, 0, 0, 1, 1)",
    "QXPhyEnumDevice": "(0,)",
    "QXPhyReadMem": "(h, 0, 0, buf(64))",
    "QXPhyWriteMem": "(h, 0, 0, buf(64))",
    "QXPhyReadReg": "(h, 0, 2)",
    "QXPhyWriteReg": "(h, 0, 30, 1)",
    "QXMacReadReg": "(h, 0)",
    "QXMacWriteReg": "(h, 0, 1)",
    "QXGetLptPortMap": "()",
    "QXPhyJtagReset": "(h,)",
    "QXPhyJtagIR": "(h, buf([1, 0]), 11, buf(2))",
    "QXPhyJtagDR": "(h, buf(1), 8, buf(1), 10000)",
}

# A daemon thread calls the function over and over while another one holds
# the module in a long poll, so that the first waits for the module or runs
# a call when the interpreter exits; with `silent`, the bridge stops
# answering, so that calls that reach it wait out its poll limit themselves.
AT_EXIT = textwrap.dedent("""
    import threading, time
    import QXPrimitives as qx
    from emu_bridge import EMU, bridge_row, buf, select_bypass
    h = bridge_row()
    select_bypass(h)
    def poll():
        qx.QXPhyJtagDR(h, buf(1), 8, buf(1), 10000)
    def loop(call=qx.%s, args=%s):
        # Names held here: Python 2 empties the modules' globals at exit
        # while daemon threads still run.
        while True:
            call(*args)
    threads = [threading.Thread(target=loop)]
    if %r:
        EMU.QXEmuSilenceAfter(0)
    else:
        threads.append(threading.Thread(target=poll))
    for t in threads:
        t.daemon = True
        t.start()
    time.sleep(0.1)
""")


UNDER_SANITIZER = "san" in os.environ.get("LD_PRELOAD", "")


@unittest.skipIf(UNDER_SANITIZER, "AddressSanitizer's runtime fails a check of its own (asan_thread.cpp:371, "
                                  "from __asan_handle_no_return) when Python's pthread_exit unwinds a thread")
class ExitWithDaemonThreadsInside(unittest.TestCase):
    def test_each_function_in_a_daemon_thread_at_exit(self):
        failures = []
        env = dict(os.environ)
        for name, args in sorted(CALLS.items()):
            for silent in (False, True):
                for run in range(3):
                    script = AT_EXIT % (name, args, silent)
                    process = subprocess.Popen([sys.executable, "-c", script], env=env,
                                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                    _, err = process.communicate()
                    if process.returncode != 0 or err.strip():
                        failures.append((name, silent, run, process.returncode, err[-300:]))
        self.assertEqual(failures, [])


def stack_of(pid):
    """The function names of the stack of single-threaded process `pid`,
    innermost first, each with the library it is in when gdb has no symbol
    for it; [] when gdb can't say."""
    # gdb runs without the sanitizer's runtime, which the sanitizer leg
    # preloads into the interpreter and so into its children.
    env = dict((k, v) for k, v in os.environ.items() if k != "LD_PRELOAD")
    try:
        with open(os.devnull, "w") as quiet:
            gdb = subprocess.Popen(["timeout", "60", "gdb", "-q", "-batch", "-nx", "-p", str(pid), "-ex", "bt"],
                                   stdout=subprocess.PIPE, stderr=quiet, env=env)
            out = gdb.communicate()[0].decode()
    except OSError:
        return []
    frames = []
    for line in out.splitlines():
        frame = re.match(r"#\d+\s+(?:0x[0-9a-f]+ in )?(.*)", line)
        if frame:
            library = re.search(r"\) from (\S+)$", line)
            frames.append(frame.group(1).split(" (")[0] + (" from " + library.group(1) if library else ""))
    return frames


def in_sanitizer_runtime(frame):
    return re.search(r"__sanitizer|__asan|__lsan|__ubsan|from \S*lib[al]san\.so", frame) is not None


def hung_in_sanitizer(pid):
    """Whether the hung child waits inside the sanitizer's runtime: two looks
    a second apart find the same stack, innermost frame in the runtime.
    AddressSanitizer before LLVM 18 (GCC 12's libasan) takes none of its
    allocator's locks around a fork (google/sanitizers#774, llvm-project
    #75290), so a child whose parent had another thread inside malloc waits
    for that thread's lock for ever, in its first allocation."""
    first = stack_of(pid)
    time.sleep(1)
    second = stack_of(pid)
    return bool(first) and first == second and in_sanitizer_runtime(first[0]), first


def child_answer(pid, pipe, seconds):
    """The byte the child wrote to `pipe`, or None when it wrote nothing
    within `seconds`; then, for a child that hung, whether it hung inside the
    sanitizer's runtime, and its stack. The child is killed either way."""
    deadline = time.time() + seconds
    answer = None
    while time.time() < deadline:
        ready, _, _ = select.select([pipe], [], [], 0.05)
        if ready:
            answer = os.read(pipe, 1)
            break
    in_runtime, stack = hung_in_sanitizer(pid) if answer is None else (False, [])
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    return answer, in_runtime, stack


class Fork(unittest.TestCase):
    def test_the_child_of_a_fork_during_another_threads_call_can_call(self):
        h = bridge_row()
        select_bypass(h)
        poller = threading.Thread(target=qx.QXPhyJtagDR, args=(h, buf(1), 8, buf(1), 600))
        poller.start()
        time.sleep(0.1)
        read_end, write_end = os.pipe()
        pid = os.fork()
        if pid == 0:
            ok = (qx.QXPhyEnumDevice(0)["status"] == 0
                  and qx.QXPhyJtagIR(h, buf([0xFF, 0x07]), 11, buf(2)) == 0
                  and qx.QXPhyReadReg(h, 0, 2) == (0, VENDOR_ID_HIGH))
            os.write(write_end, b"y" if ok else b"n")
            # The parent kills the child: an exit's leak check (valgrind's)
            # would count the copies of the call that the parent's thread
            # was making, whose thread the child has not.
            time.sleep(60)
            os._exit(1)
        os.close(write_end)
        # A bound for a hang, not a speed: valgrind on a loaded machine is slow.
        answer, in_runtime, stack = child_answer(pid, read_end, 30.0)
        os.close(read_end)
        poller.join()
        if in_runtime and UNDER_SANITIZER:
            self.skipTest("the child hung inside the sanitizer's allocator, which takes no lock around a fork: "
                          + " < ".join(stack[:4]))
        self.assertEqual(answer, b"y", "the child hung in its first call: " + " < ".join(stack)
                         if answer is None else answer)
        # The parent's own module goes on as usual.
        self.assertEqual(qx.QXPhyReadReg(h, 0, 2), (0, VENDOR_ID_HIGH))


if __name__ == "__main__":
    unittest.main()

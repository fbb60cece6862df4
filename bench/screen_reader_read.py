#!/usr/bin/python3
"""Times a screen reader's read of the whole window, at rest and during a
download: while it waits for the bootloader's answer, or while it sends a
file at full speed.

The window runs under Xvfb with its accessibility bridge on; this script reads
its tree through the accessibility bus with pyatspi, every value asked of the
window (no cache), as a screen reader does when it first meets a window. It
then presses "Wait for Bootloader then Download" through the same bus, with
Com 1 a pseudo-terminal that never answers, so the download stays in its wait,
and reads the tree again. With --sending, Com 1 is tarnwick-sim instead,
"Jump to Bootloader then Download" sends a file of 29,952 lines (468 KiB) at full
speed, and the reads happen while it goes out.

Debian: xvfb, xauth, at-spi2-core, dbus, python3-pyatspi. Run it on a bus of
its own:

    dbus-run-session -- /usr/bin/python3 bench/screen_reader_read.py build/tarnwick [--sending] [--reads N]
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import Atspi, GLib

WAITING = "Waiting for Bootloader Active Character...Reset target..."
SENDING = "Sending FLASH File - lines remaining "


def hex_file_data(size):
    """An Intel HEX file of size bytes from address 0, 16 bytes a record."""
    def record(kind, address, data):
        body = bytes([len(data), address >> 8 & 0xff, address & 0xff, kind]) + data
        return ":" + (body + bytes([-sum(body) & 0xff])).hex().upper() + "\n"
    lines = []
    for address in range(0, size, 16):
        if address % 0x10000 == 0 and address:
            lines.append(record(4, 0, (address >> 16).to_bytes(2, "big")))
        lines.append(record(0, address & 0xffff, bytes((address + i) * 7 & 0xff for i in range(16))))
    lines.append(record(1, 0, b""))
    return "".join(lines)


def read_tree(node):
    """Asks every node for its name, role, states and children; the count of
    nodes read."""
    node.clear_cache()
    node.get_name()
    node.get_role()
    node.get_state_set()
    count = 1
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            count += read_tree(child)
    return count


def find(node, test):
    if test(node):
        return node
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        found = find(child, test) if child is not None else None
        if found is not None:
            return found
    return None


def timed_reads(app, reads):
    times = []
    nodes = 0
    for _ in range(reads):
        start = time.perf_counter()
        nodes = read_tree(app)
        times.append(time.perf_counter() - start)
    return times, nodes


def until(what, test, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            found = test()
        except GLib.GError:
            found = None  # an object went away while it was looked at (the splash screen closing)
        if found:
            return found
        time.sleep(0.05)
    sys.exit("gave up waiting for " + what)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program", help="the window's program (build/tarnwick)")
    parser.add_argument("--cli", help="tarnwick-cli, to write the settings (default: beside the program)")
    parser.add_argument("--reads", type=int, default=5)
    parser.add_argument("--sending", action="store_true", help="read while a file is sent, not in a wait")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="tarnwick-a11y-")
    children = []
    try:
        # The program in a folder of its own: its settings and its Com 1 link
        # live there.
        program = os.path.join(work, "tarnwick")
        shutil.copy(args.program, program)
        tools = os.path.dirname(os.path.abspath(args.cli or args.program))
        cli = args.cli or os.path.join(tools, "tarnwick-cli")
        com1 = os.path.join(work, "com1")
        if args.sending:
            children.append(subprocess.Popen([os.path.join(tools, "tarnwick-sim"), "--link", com1],
                                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            until("tarnwick-sim", lambda: os.path.exists(com1))
        else:
            master, slave = os.openpty()
            os.symlink(os.ttyname(slave), com1)
        hex_file = os.path.join(work, "app.hex")
        with open(hex_file, "w") as out:
            out.write(hex_file_data(468 * 1024) if args.sending else ":0400000001020304F2\n:00000001FF\n")
        subprocess.run([cli, "--port", "1", "--flash", hex_file, "--write-settings",
                        os.path.join(work, "tarnwick.txt")], check=True, stdout=subprocess.DEVNULL)

        display = ":%d" % (90 + os.getpid() % 9)
        children.append(subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                         stderr=subprocess.DEVNULL))
        until("Xvfb", lambda: os.path.exists("/tmp/.X11-unix/X" + display[1:]))
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        window = subprocess.Popen([program], env=env, cwd=work, stderr=subprocess.DEVNULL)
        children.append(window)

        desktop = pyatspi.Registry.getDesktop(0)

        def the_app():
            for i in range(desktop.get_child_count()):
                app = desktop.get_child_at_index(i)
                if app is not None and app.get_process_id() == window.pid and app.get_child_count() > 0:
                    return app
            return None

        app = until("the window on the accessibility bus", the_app)
        app.set_cache_mask(Atspi.Cache.NONE)
        # The splash screen first, then the main window.
        label = "Jump to Bootloader then Download" if args.sending else "Wait for Bootloader then Download"
        button = until("the main window", lambda: find(
            app, lambda n: n.get_role() == pyatspi.ROLE_PUSH_BUTTON
            and (n.get_name() or "").replace("&", "") == label))
        time.sleep(1)
        rest, nodes = timed_reads(app, args.reads)

        button.do_action(0)
        def during(n):
            name = n.get_name() or ""
            return name.startswith(SENDING) if args.sending else name == WAITING

        until("the download", lambda: find(app, during))
        time.sleep(0.2)
        waiting, _ = timed_reads(app, args.reads)
        still = find(app, during) is not None
        # At rest once more after Cancel: the machine's speed drifts over
        # seconds, and the wait is compared with the mean of the reads at
        # rest around it. (A file sent ends in a message box: the reads at
        # rest before it stand alone.)
        after = rest
        if not args.sending:
            cancel = find(app, lambda n: n.get_role() == pyatspi.ROLE_PUSH_BUTTON and n.get_name() == "Cancel")
            cancel.do_action(0)
            until("the end of the download", lambda: find(app, lambda n: n.get_name() == "Idle"))
            time.sleep(0.5)
            after, _ = timed_reads(app, args.reads)

        def line(label, times):
            return "%-28s median %.3f s  (%s)" % (label, statistics.median(times),
                                                  ", ".join("%.3f" % t for t in times))

        print("whole-tree read of the window, %d nodes, %d reads each:" % (nodes, args.reads))
        what = "download sending" if args.sending else "download waiting"
        print(line("at rest", rest))
        print(line(what, waiting))
        if not args.sending:
            print(line("at rest after it", after))
        at_rest = (statistics.median(rest) + statistics.median(after)) / 2
        print("ratio %s / at rest around it: %.2f" % (what, statistics.median(waiting) / at_rest))
        if not still:
            print("warning: the download had ended before the last read")
    finally:
        for child in reversed(children):
            child.send_signal(signal.SIGKILL)
            child.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""./play as a new user meets it, on a pty of its own: --help, a port that
is already in use, Ctrl-C and a closed terminal while it waits for a
caller, a local game whose terminal closes, and a terminal smaller than
the game. Every way out prints one
line of its own, never a Python traceback, and leaves nothing in the
scratch area (TMPDIR) behind.

    play_test.py REPO BUILD_DIR
"""
import fcntl
import os
import pty
import select
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import time

TIMEOUT = 300  # seconds for each thing awaited: ./play checks the build first (slow on a loaded machine)


def fail(what):
    print("play test: " + what, file=sys.stderr)
    sys.exit(1)


def take_terminal():
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


class Play:
    """./play with its arguments on a new pty of ROWS x COLUMNS, in a
    session of its own whose controlling terminal the pty is."""

    def __init__(self, repo, build, tmp, args, rows=25, columns=80):
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        env = dict(os.environ, TMPDIR=tmp, TERM="xterm")
        self.process = subprocess.Popen([os.path.join(repo, "play"), "--build-dir", build] + args,
                                        stdin=slave, stdout=slave, stderr=slave, env=env,
                                        start_new_session=True, preexec_fn=take_terminal)
        os.close(slave)
        self.output = b""

    def pump(self, seconds):
        ready, _, _ = select.select([self.master], [], [], seconds)
        if not ready:
            return False
        try:
            data = os.read(self.master, 4096)
        except OSError:  # EIO: every holder of the pty's other end is gone
            return False
        self.output += data
        return bool(data)

    def wait_for(self, text):
        deadline = time.monotonic() + TIMEOUT
        while text.encode() not in self.output:
            if time.monotonic() > deadline or (not self.pump(1) and self.process.poll() is not None):
                fail("no %r; ./play wrote:\n%s" % (text, self.output.decode(errors="replace")))

    def send(self, data):
        os.write(self.master, data)

    def finish(self):
        """Reads the rest of the output; the exit status."""
        deadline = time.monotonic() + TIMEOUT
        while self.process.poll() is None and time.monotonic() < deadline:
            self.pump(0.2)
        while self.pump(0.2):
            pass
        try:
            return self.process.wait(timeout=max(1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            fail("./play did not end; it wrote:\n" + self.output.decode(errors="replace"))
        finally:
            os.close(self.master)

    def text(self):
        return self.output.decode(errors="replace")


def expect_clean(tmp, play, what):
    left = os.listdir(tmp)
    if left:
        fail("%s left %s in the scratch area" % (what, left))
    if "Traceback" in play.text():
        fail("%s printed a traceback:\n%s" % (what, play.text()))


def free_port():
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


def main():
    repo, build = sys.argv[1], sys.argv[2]

    help_run = subprocess.run([os.path.join(repo, "play"), "--help"], capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, timeout=TIMEOUT)
    if help_run.returncode != 0 or not help_run.stdout.startswith("Usage: ./play"):
        fail("--help: status %d, %r" % (help_run.returncode, help_run.stdout + help_run.stderr))
    for option in ("--keep", "--telnet PORT", "--cp437", "80 x 25"):
        if option not in help_run.stdout:
            fail("--help does not name %s" % option)

    with tempfile.TemporaryDirectory() as tmp:
        # A port another program listens on: one line, no traceback.
        holder = socket.socket()
        holder.bind(("127.0.0.1", 0))
        holder.listen(1)
        port = holder.getsockname()[1]
        play = Play(repo, build, tmp, ["--telnet", str(port)])
        status = play.finish()
        holder.close()
        if status == 0 or "play: cannot listen on port %d: it is in use" % port not in play.text():
            fail("a busy port: status %d, output:\n%s" % (status, play.text()))
        expect_clean(tmp, play, "a busy port")

        # Ctrl-C while the listener waits for a caller.
        play = Play(repo, build, tmp, ["--telnet", str(free_port())])
        play.wait_for("waiting for a caller")
        play.send(b"\x03")
        status = play.finish()
        if status != 130 or "play: stopped by Ctrl-C" not in play.text():
            fail("Ctrl-C: status %d, output:\n%s" % (status, play.text()))
        expect_clean(tmp, play, "Ctrl-C")

        # The terminal closed while the listener waits: a hang-up.
        play = Play(repo, build, tmp, ["--telnet", str(free_port())])
        play.wait_for("waiting for a caller")
        node = [name for name in os.listdir(tmp) if name.startswith("tumbler-node.")]
        if not node:
            fail("no scratch node while waiting for a caller: %s" % os.listdir(tmp))
        os.close(play.master)
        try:
            status = play.process.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            fail("./play went on after its terminal closed")
        play.master = os.open("/dev/null", os.O_RDONLY)  # for finish()'s close
        play.finish()
        if status == 0:
            fail("a hang-up ended ./play with status 0")
        expect_clean(tmp, play, "a hang-up")

        # A local game, its terminal closed in the middle: the door gets the
        # hang-up and ends, and only then is its node removed.
        play = Play(repo, build, tmp, [])
        play.wait_for("Do you need instructions")
        os.close(play.master)
        try:
            status = play.process.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            fail("./play and its game went on after the terminal closed")
        play.master = os.open("/dev/null", os.O_RDONLY)
        play.finish()
        expect_clean(tmp, play, "a hang-up in a local game")

        # A terminal of 80 x 24: the warning, then the sysop's choice.
        play = Play(repo, build, tmp, [], rows=24, columns=80)
        play.wait_for("the second status row will not show")
        play.wait_for("press Enter to play anyway")
        play.send(b"\x03")
        status = play.finish()
        if status != 130:
            fail("Ctrl-C at the size warning: status %d, output:\n%s" % (status, play.text()))
        expect_clean(tmp, play, "Ctrl-C at the size warning")
    print("play test: passed")


main()

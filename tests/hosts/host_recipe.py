#!/usr/bin/env python3
"""Plays the BBS's part for one recipe of docs/HOSTS.md, end to end.

Lays out the recipe's directories under a scratch folder in place of
/srv/bbs (a game directory set up with tmblcfg, a shared main directory,
a system directory per node), writes the exchange file, reads the recipe's
command from the block marked for it in docs/HOSTS.md and runs it with
/bin/sh as a host would, with the caller's end of the line held here. It
plays a game as the caller (the vault's highest number is 1, so 1 1 1
wins), then checks what the door handed back: PCBOARD.SYS and the caller
log on a PCBoard host, an untouched drop directory and the game
directory's caller log on a DOOR32.SYS or DOOR.SYS host.

    host_recipe.py RECIPE HOSTS_MD TMBLDOOR TMBLCFG DEMO_DIR
"""
import os
import fcntl
import pty
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty

TIMEOUT = 60  # seconds for each thing awaited: generous for a loaded machine
CALLER_NAME = "SYSOP"  # the demo board's one user, record 1


def fail(what):
    print("host recipe: " + what, file=sys.stderr)
    sys.exit(1)


def recipe_command(hosts_md, name):
    """The first indented line block after the recipe's marker, as one line."""
    text = open(hosts_md, encoding="utf-8").read()
    marker = "<!-- recipe: %s -->" % name
    at = text.find(marker)
    if at < 0:
        fail("docs/HOSTS.md has no recipe %s" % name)
    lines = []
    for line in text[at + len(marker):].splitlines():
        if line.startswith("    "):
            lines.append(line.strip())
        elif lines:
            break
    if not lines:
        fail("recipe %s has no command" % name)
    return " ".join(lines)


def dos_lines(path, lines):
    with open(path, "wb") as f:
        f.write(b"".join(line.encode("latin-1") + b"\r\n" for line in lines))


def pcboard_sys(minutes):
    """PCBOARD.SYS for the demo board's user, on line since now with `minutes`."""
    now = time.localtime()

    def text(value, width):
        return value.encode("ascii")[:width].ljust(width)

    image = (text("-1 0 0-1", 8) + b" " + b"-1" + b"Y" + b" " + text("38400", 5) + text("38400", 5)
             + struct.pack("<H", 1) + text(CALLER_NAME, 15) + text("", 12)
             + struct.pack("<hh", now.tm_hour * 60 + now.tm_min, 0)
             + text("%02d:%02d" % (now.tm_hour, now.tm_min), 5) + struct.pack("<hh", minutes, 100)
             + b"\0" + bytes(10) + struct.pack("<hh", 0, 0) + text("", 4) + text(CALLER_NAME, 25)
             + struct.pack("<h", minutes))
    return image.ljust(128, b" ")


def lay_out(root, tmbldoor, tmblcfg, demo):
    """The layout of docs/HOSTS.md under `root`; the game directory's path."""
    game = os.path.join(root, "doors", "tumbler")
    main = os.path.join(root, "main")
    os.makedirs(game)
    os.makedirs(main)
    os.symlink(os.path.abspath(tmbldoor), os.path.join(game, "tmbldoor"))
    for name in ("TMBLER.SCR", "TMBLER.HLP"):
        shutil.copy(os.path.join(demo, name), game)
    # tmblcfg's questions: file name, driver, prize, extra minutes, highest
    # number, tries, winner file, lock, help file, board name, hints, save.
    answers = "\n\nA golden key\n0\n1\n\n\n\n\nThe Vault BBS\n\n\n"
    done = subprocess.run([os.path.abspath(tmblcfg)], cwd=game, input=answers.encode(),
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=TIMEOUT)
    if done.returncode != 0 or not os.path.exists(os.path.join(game, "TMBLER.CNF")):
        fail("tmblcfg did not write TMBLER.CNF: %s" % done.stderr.decode(errors="replace"))
    shutil.copy(os.path.join(demo, "USERS"), main)
    dat = open(os.path.join(demo, "PCBOARD.DAT"), "rb").read().decode("latin-1").split("\r\n")
    for node in (1, 2):
        system = os.path.join(root, "node%d" % node)
        os.makedirs(system)
        lines = list(dat)
        lines[29 - 1] = os.path.join(main, "USERS")
        lines[30 - 1] = os.path.join(main, "CALLER")
        lines[41 - 1] = os.path.join(main, "USERNET.DAT")
        lines[52 - 1] = "COM1"
        lines[90 - 1] = "-1"
        lines[91 - 1] = str(node)
        with open(os.path.join(system, "PCBOARD.DAT"), "wb") as f:
            f.write("\r\n".join(lines).encode("latin-1"))
    return game


class Caller:
    """The caller's end of the line: what the door sent, telnet and ANSI
    sequences taken out, searched from where the last match ended."""

    def __init__(self, fd, telnet):
        self.fd = fd
        self.telnet = telnet
        self.raw = b""
        self.text = b""
        self.seen = 0
        self.iac = 0

    def take(self, data):
        self.raw += data
        for c in data:
            if self.telnet and self.iac:
                if self.iac == 1 and 251 <= c <= 254:
                    self.iac = 2
                    continue
                if self.iac == 1 and c == 250:
                    self.iac = 3
                    continue
                if self.iac == 3:
                    if c == 240:
                        self.iac = 0
                    continue
                if self.iac == 1 and c == 255:
                    self.text += bytes([c])
                self.iac = 0
                continue
            if self.telnet and c == 255:
                self.iac = 1
                continue
            self.text += bytes([c])

    def plain(self):
        return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", self.text)

    def wait_for(self, words):
        want = words.encode()
        end = time.monotonic() + TIMEOUT
        while time.monotonic() < end:
            at = self.plain().find(want, self.seen)
            if at >= 0:
                self.seen = at + len(want)
                return
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if ready:
                try:
                    data = os.read(self.fd, 4096)
                except OSError:
                    data = b""
                if not data:
                    break
                self.take(data)
        fail("the caller never saw %r; the caller saw:\n%s" % (words, self.plain().decode("cp437")))

    def send(self, keys):
        data = keys.encode()
        if self.telnet:
            data = data.replace(b"\r", b"\r\0")
        os.write(self.fd, data)

    def answer(self, question, keys):
        self.wait_for(question)
        self.send(keys + "\r")


def environment(extra):
    """What a host leaves a door: TERM and the recipe's own settings (and
    the sanitizers' options of a test build)."""
    env = {"TERM": "dumb"}
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    env.update(extra)
    return env


def take_terminal():
    """In the door's new session: standard input's pty becomes its
    controlling terminal, so that a hang-up reaches it as SIGHUP."""
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def start(command, line_form, root):
    """Runs the recipe's command as the host does; (process, caller)."""
    command = command.replace("/srv/bbs", root)
    if line_form in ("socket", "telnet"):
        door_end, caller_end = socket.socketpair()
        command = command.replace("%H", str(door_end.fileno()))
        process = subprocess.Popen(["/bin/sh", "-c", command], env=environment({}),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   pass_fds=[door_end.fileno()], start_new_session=True)
        door_end.close()
        return process, Caller(os.dup(caller_end.fileno()), line_form == "telnet")
    master, slave = pty.openpty()
    tty.setraw(master)
    if line_form == "serial":
        # A pty opened by its path stands in for the serial port.
        command = command.replace("/dev/ttyS0", os.ttyname(slave))
        process = subprocess.Popen(["/bin/sh", "-c", command], env=environment({}),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   start_new_session=True)
    else:
        # The door on a pty: its standard streams and controlling terminal.
        process = subprocess.Popen(["/bin/sh", "-c", command], env=environment({}),
                                   stdin=slave, stdout=slave, start_new_session=True,
                                   preexec_fn=take_terminal)
        os.close(slave)
        return process, Caller(master, False)
    # The port stays there while the door runs, as a serial port does: the
    # pty's master would read a hang-up if its last slave closed first.
    caller = Caller(master, False)
    caller.port = slave
    return process, caller


def play_and_win(caller):
    caller.answer("Do you need instructions: (Enter)=no?", "")
    caller.answer("Enter digit number one", "1")
    caller.answer("Enter digit number two", "1")
    caller.answer("Enter digit number three", "1")
    caller.wait_for("You've broke into the vault!")
    caller.answer("Press Enter to Return to BBS:", "")


def end_session(process):
    """SIGKILL to the session start() made for the host's shell and the
    door (start_new_session); never to an id of 1 or below (-1 and 0 would
    reach every process or this script's own group), nor to a process that
    leads no session of its own."""
    if process.pid > 1 and process.returncode is None and os.getsid(process.pid) == process.pid:
        os.killpg(process.pid, signal.SIGKILL)


def wait_end(process):
    try:
        return process.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        end_session(process)
        fail("the door did not end")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def files_under(path):
    found = {}
    for top, _, names in os.walk(path):
        for name in names:
            found[os.path.relpath(os.path.join(top, name), path)] = read(os.path.join(top, name))
    return found


def check_won(game, log_path):
    winners = read(os.path.join(game, "TUMBLERS"))
    if (CALLER_NAME + " @X0Cbroke the vault").encode() not in winners:
        fail("no winner line: %r" % winners)
    if not os.path.exists(log_path):
        fail("no caller log %s" % log_path)
    log = read(log_path)
    if b"SYSOP broke the vault!" not in log:
        fail("the caller log has no win: %r" % log)


# Each recipe: its line, the node it runs on, and its exchange file.
RECIPES = {
    "pty": ("stdio", 1, "pcboard"),
    "telnet": ("telnet", 2, "pcboard"),
    "socket": ("socket", 1, "pcboard"),
    "serial": ("serial", 1, "pcboard"),
    "door32": ("telnet", 1, "door32"),
    "doorsys": ("stdio", 2, "doorsys"),  # DOOR.SYS names node 2 on its line 4
}


def door32(handle):
    return ["2", str(handle), "38400", "Test BBS 1.0", "7", CALLER_NAME, "", "110", "45", "1", "1"]


def door_sys():
    lines = [""] * 52
    for n, value in {1: "COM1:", 2: "38400", 3: "8", 4: "2", 6: "Y", 7: "N", 8: "N", 9: "Y",
                     10: CALLER_NAME, 11: "SPRINGFIELD, IL", 15: "110", 16: "42", 17: "06-28-90",
                     18: "2700", 19: "45", 20: "GR", 21: "23", 22: "N", 26: "5",
                     35: "JANE SYSOP", 36: "JD"}.items():
        lines[n - 1] = value
    return lines


def main():
    if len(sys.argv) != 6 or sys.argv[1] not in RECIPES:
        fail("usage: host_recipe.py {%s} HOSTS_MD TMBLDOOR TMBLCFG DEMO_DIR" % ",".join(RECIPES))
    name, hosts_md, tmbldoor, tmblcfg, demo = sys.argv[1:]
    line_form, node, exchange = RECIPES[name]
    command = recipe_command(hosts_md, name)
    # Short, in case a door of an older build cuts long paths.
    root = tempfile.mkdtemp(prefix="tmblhost.", dir="/tmp")
    try:
        game = lay_out(root, tmbldoor, tmblcfg, demo)
        system = os.path.join(root, "node%d" % node)
        if exchange == "pcboard":
            sys_before = pcboard_sys(60)
            with open(os.path.join(system, "PCBOARD.SYS"), "wb") as f:
                f.write(sys_before)
        else:
            # A drop directory holds the host's file and nothing of PCBoard's.
            for old in os.listdir(system):
                os.remove(os.path.join(system, old))
            if exchange == "doorsys":
                dos_lines(os.path.join(system, "DOOR.SYS"), door_sys())
        if exchange == "door32":
            # The host names the socket it hands down on line 2 of
            # DOOR32.SYS; the command names no COMDEV.
            door_end, caller_end = socket.socketpair()
            lines = door32(door_end.fileno())
            dos_lines(os.path.join(system, "DOOR32.SYS"), lines)
            drop_before = files_under(system)
            process = subprocess.Popen(["/bin/sh", "-c", command.replace("/srv/bbs", root)],
                                       env=environment({}), stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, pass_fds=[door_end.fileno()],
                                       start_new_session=True)
            door_end.close()
            caller = Caller(os.dup(caller_end.fileno()), True)
        else:
            drop_before = files_under(system)
            process, caller = start(command, line_form, root)
        play_and_win(caller)
        code = wait_end(process)
        if code != 0:
            error = os.path.join(game, "$door.err")
            fail("the door ended with %d%s" % (code, (": " + read(error).decode("cp437")) if os.path.exists(error) else ""))
        if line_form == "telnet" and not caller.raw.startswith(b"\xff\xfb\x01\xff\xfb\x03"):
            fail("no telnet on the line: %r" % caller.raw[:16])
        if exchange == "pcboard":
            sys_after = read(os.path.join(system, "PCBOARD.SYS"))
            if len(sys_after) != 128 or sys_after[:9] != sys_before[:9]:
                fail("PCBOARD.SYS not handed back: %r" % sys_after)
            if sys_after[9:].strip(b" ") == b"":
                fail("PCBOARD.SYS blanked as for a dropped caller")
            check_won(game, os.path.join(root, "main", "CALLER%d" % node))
        else:
            if files_under(system) != drop_before:
                fail("the door changed the drop directory")
            check_won(game, os.path.join(game, "CALLER%d" % node))
        if not os.path.exists(os.path.join(game, "TMBLER.LCK")):
            fail("no lock file after the win")
        print("host recipe %s: passed (%s)" % (name, command))
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()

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
directory's caller log on a DOOR32.SYS, DOOR.SYS or BBSDEV.DRP host. The
Synchronet, WWIV, ENiGMA and Magicka recipes and the BBSDEV.DRP host's are
played as those hosts run a door: their own drop files, environment,
descriptors (a socket the host shares with the door is checked to come
back blocking), Synchronet's %S and %F and umask 077 and both DOOR.SYS
types, WWIV's 78-character command field, its wrapper script and wwivd
in a terminal (left as it was), the whole menu entry for ENiGMA and the door script for
Magicka in place of a shell command.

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


def recipe_lines(hosts_md, name):
    """The first indented line block after the recipe's marker."""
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
    return lines


def recipe_script(hosts_md, name):
    """The recipe's lines as a script file holds them."""
    return "\n".join(recipe_lines(hosts_md, name)) + "\n"


def recipe_command(hosts_md, name):
    """The recipe's shell command, as one line."""
    return " ".join(recipe_lines(hosts_md, name))


def door_block(lines):
    """An ENiGMA door block of menu.hjson: (cmd, args, cwd, env)."""
    text = "\n".join(lines)

    def value(key):
        found = re.search(r"^\s*%s:\s*(.+?)\s*$" % key, text, re.M)
        if not found:
            fail("the door block has no %s" % key)
        return found.group(1)

    args = re.findall(r'"([^"]*)"', value("args"))
    env = dict(re.findall(r'(\w+):\s*"([^"]*)"', value("env")))
    return value("cmd"), args, value("cwd"), env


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
    emulator = os.environ.get("OST_EMULATOR", "")
    if emulator:
        # A cross build's door runs under the emulator whose path ctest
        # gives: the game directory's tmbldoor starts it there.
        with open(os.path.join(game, "tmbldoor"), "w") as wrapper:
            wrapper.write("#!/bin/sh\nexec '%s' '%s' \"$@\"\n" % (emulator, os.path.abspath(tmbldoor)))
        os.chmod(os.path.join(game, "tmbldoor"), 0o755)
    else:
        os.symlink(os.path.abspath(tmbldoor), os.path.join(game, "tmbldoor"))
    for name in ("TMBLER.SCR", "TMBLER.HLP"):
        shutil.copy(os.path.join(demo, name), game)
    # tmblcfg's questions: file name, driver, prize, extra minutes, highest
    # number, tries, winner file, lock, help file, board name, hints, save.
    answers = "\n\nA golden key\n0\n1\n\n\n\n\nThe Vault BBS\n\n\n"
    done = subprocess.run(([emulator] if emulator else []) + [os.path.abspath(tmblcfg)], cwd=game, input=answers.encode(),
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


def check_won(game, log_path, name=CALLER_NAME):
    winners = read(os.path.join(game, "TUMBLERS"))
    if (name + " @X0Cbroke the vault").encode() not in winners:
        fail("no winner line: %r" % winners)
    if not os.path.exists(log_path):
        fail("no caller log %s" % log_path)
    log = read(log_path)
    if (name + " broke the vault!").encode() not in log:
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

# The hosts measured on Linux, played from the files they write (exact,
# but for the socket's number): recipe -> how the host runs the door.
HOSTED = ("synchronet", "synchronet-doorsys", "synchronet-doorsys31", "wwiv-socket", "wwiv-socket-terminal",
          "wwiv-script", "wwiv-stdio", "enigma-door32", "enigma-doorsys", "enigma-bbsdev", "bbsdev", "magicka-stdio",
          "magicka-socket")
# The hosts' sessions started, ended at the end of a run that failed.
STARTED = []
# Variants of a recipe: the same block of HOSTS.md, played another way.
RECIPE_OF = {"synchronet-doorsys31": "synchronet-doorsys", "wwiv-socket-terminal": "wwiv-socket"}
# WWIV's chain editor keeps this many characters of a command.
WWIV_COMMAND_MAX = 78
HOST_NAME = "Vera Vault"


def synchronet_door32(handle):
    return ("2\n%d\n38400\nSynchronet BBS for Linux  Version 3.22a\n2\n%s\n%s\n50\n239\n1\n1\n"
            % (handle, HOST_NAME, HOST_NAME)).encode()


def wwiv_door32(handle):
    return ("0\n%d\n38400\nWWIV 5.9.0\n1\n%s\nVERA\n255\n15240\n1\n1\n" % (handle, HOST_NAME)).encode()


def wwiv_drop(temp, handle):
    """The six files WWIV writes for every door run; the path of door32.sys."""
    door = [""] * 52
    for n, value in {1: "COM1", 2: "38400", 3: "8", 4: "1", 10: HOST_NAME, 14: "X", 15: "255",
                     18: "15240", 19: "254", 20: "GR", 21: "25"}.items():
        door[n - 1] = value
    files = {"door32.sys": wwiv_door32(handle),
             "door.sys": "".join(line + "\n" for line in door).encode(),
             "pcboard.sys": (b"-1\0\0\0\0\0-1" + bytes(134)),
             "chain.txt": b"1\nVERA\n", "dorinfo1.def": b"WWIV\n", "callinfo.bbs": b"VERA\n"}
    for name, data in files.items():
        with open(os.path.join(temp, name), "wb") as f:
            f.write(data)
    return os.path.join(temp, "door32.sys")


def enigma_door32():
    lines = ["2", "-1", "38400", "ENiGMA-BBS", "1", HOST_NAME, HOST_NAME, "30", "546", "1", "1"]
    return "".join(line + "\r\n" for line in lines).encode("cp437")


def enigma_door_sys():
    door = [""] * 52
    for n, value in {1: "COM1:", 2: "38400", 3: "8", 4: "1", 6: "Y", 7: "N", 8: "N", 9: "Y",
                     10: HOST_NAME, 14: "SECRET", 15: "30", 18: "15360", 19: "256", 20: "GR",
                     21: "25", 36: HOST_NAME}.items():
        door[n - 1] = value
    return "".join(line + "\r\n" for line in door).encode("cp437")


def synchronet_door_sys(lines=52):
    """GAP DOOR.SYS as Synchronet writes it for a stdio door (the password
    upper-cased on line 14), or its 31-line DOOR.SYS: the same first 31."""
    door = [""] * 52
    for n, value in {1: "COM1:", 2: "38400", 3: "8", 4: "1", 6: "Y", 7: "Y", 8: "Y", 9: "Y",
                     10: HOST_NAME, 14: "SECRET", 15: "50", 18: "14340", 19: "239", 20: "GR",
                     21: "24"}.items():
        door[n - 1] = value
    return "".join(line + "\r\n" for line in door[:lines]).encode("cp437")


def magicka_door32(handle):
    lines = ["2", str(handle), "38400", "Magicka 0.9", "2", HOST_NAME, "vlock", "10", "240", "1", "1"]
    return "".join(line + "\r\n" for line in lines).encode("cp437")


def bbsdev_drp(line, parameter, charset):
    """BBSDEV.DRP for the caller, node 1, no forced log-off (the door's own
    120 minutes)."""
    lines = ["1.0", line, parameter, HOST_NAME, "42", "80", "25", "Y", "N", "", "", charset, "en-US",
             "Test BBS 1.0", "The Vault BBS", "Jane Sysop", "30", "1", "N"]
    return "".join(line + "\r\n" for line in lines).encode("utf-8")


def pty_door(argv, cwd, env, stderr_too, pass_fds=()):
    """The door on a pty as its standard streams (and controlling
    terminal); (process, caller)."""
    master, slave = pty.openpty()
    tty.setraw(master)
    process = subprocess.Popen(argv, cwd=cwd, env=env, stdin=slave, stdout=slave,
                               stderr=slave if stderr_too else None, start_new_session=True,
                               preexec_fn=take_terminal, pass_fds=pass_fds)
    os.close(slave)
    return process, Caller(master, False)


def run_hosted(name, hosts_md, root, game):
    """Plays the host of `name`: lays its drop files out, starts the door
    as the host does, wins a game as the caller, and checks the end."""
    node = os.path.join(root, "node1")
    for old in os.listdir(node):
        os.remove(os.path.join(node, old))
    leaked = None
    if name.startswith("enigma"):
        block = recipe_lines(hosts_md, name)
        entry = block[0].split(":")[0].strip()
        door_name = re.search(r"^\s*name:\s*(\S+)", "\n".join(block), re.M)
        if "module: abracadabra" not in block or not door_name or door_name.group(1) == entry:
            fail("the menu entry needs module: abracadabra and a door name of its own")
        if ('action: "@menu:%s"' % entry) not in open(hosts_md, encoding="utf-8").read():
            fail("no submit line of the doors menu runs %s" % entry)
        cmd, args, cwd, env = door_block(block)
        drop = os.path.join(root, "drop", "node1")
        os.makedirs(drop)
        if name == "enigma-door32":
            path = os.path.join(drop, "door32.sys")
            contents, minutes = enigma_door32(), 546
        elif name == "enigma-bbsdev":
            path = os.path.join(drop, "BBSDEV.DRP")
            contents, minutes = bbsdev_drp("stdio", "", "UTF-8"), 120
        else:
            path = os.path.join(drop, "DOOR.SYS")
            contents, minutes = enigma_door_sys(), 256
        with open(path, "wb") as f:
            f.write(contents)
        args = [a.replace("{dropFileDir}", drop).replace("{dropFilePath}", path) for a in args]
        # With env set the host's environment is replaced entirely.
        argv = [cmd.replace("/srv/bbs", root)] + args
        process, caller = pty_door(argv, cwd.replace("/srv/bbs", root), environment(env), True)
        command = " ".join(argv)
    elif not name.startswith("magicka"):
        command = recipe_command(hosts_md, RECIPE_OF.get(name, name)).replace("/srv/bbs", root)
    shared = None  # the host's own copy of a socket it shares with the door
    if name.startswith("synchronet"):
        # An earlier door's PCBOARD.SYS stays in the node directory.
        with open(os.path.join(node, "PCBOARD.SYS"), "wb") as f:
            f.write(pcboard_sys(60))
        env = environment({"SBBSNODE": node + "/", "SBBSCTRL": os.path.join(root, "ctrl") + "/",
                           "SBBSDATA": os.path.join(root, "data") + "/", "SBBSNNUM": "1",
                           "TERM": "pc3"})
        # Synchronet's own specifiers: the Start-up Directory, the drop file.
        command = command.replace("%S", game)
        if name == "synchronet":
            door_end, caller_end = socket.socketpair()
            with open(os.path.join(node, "DOOR32.SYS"), "wb") as f:
                f.write(synchronet_door32(door_end.fileno()))
            command = command.replace("%F", os.path.join(node, "DOOR32.SYS"))
            process = subprocess.Popen(["/bin/sh", "-c", command], env=env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, pass_fds=[door_end.fileno()],
                                       start_new_session=True, umask=0o077)
            door_end.close()
            caller = Caller(os.dup(caller_end.fileno()), False)
            caller_end.close()
        else:
            with open(os.path.join(node, "DOOR.SYS"), "wb") as f:
                f.write(synchronet_door_sys(31 if name == "synchronet-doorsys31" else 52))
            command = command.replace("%F", os.path.join(node, "DOOR.SYS"))
            process, caller = pty_door(["/bin/sh", "-c", command], game, env, False)
        minutes, drop = 239, node
    elif name.startswith("magicka"):
        # The script of the recipe, called as Magicka calls a door: NODE
        # SOCKET, from the directory Magicka was started in.
        script = os.path.join(game, "magicka.sh")
        with open(script, "w") as f:
            f.write(recipe_script(hosts_md, "magicka").replace("/srv/bbs", root))
        os.chmod(script, 0o755)
        bbs = os.path.join(root, "magicka")
        drop = os.path.join(bbs, "node1")
        os.makedirs(drop)
        door_end, caller_end = socket.socketpair()
        with open(os.path.join(drop, "door32.sys"), "wb") as f:
            f.write(magicka_door32(door_end.fileno()))
        env = environment({})
        del env["TERM"]  # Magicka adds nothing to its own environment
        command = "%s 1 %d" % (script, door_end.fileno())
        if name == "magicka-stdio":
            process, caller = pty_door([script, "1", str(door_end.fileno())], bbs, env, False,
                                       pass_fds=[door_end.fileno()])
            leaked = caller_end
            door_end.close()
        else:
            process = subprocess.Popen(["/bin/sh", "-c", command], cwd=bbs, env=env,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       pass_fds=[door_end.fileno()])
            caller = Caller(os.dup(caller_end.fileno()), True)
            caller_end.close()
            shared = door_end
        minutes = 240
    elif name == "bbsdev":
        # The host names the file in BBSDEV_DRP and the socket on its line 3.
        door_end, caller_end = socket.socketpair()
        path = os.path.join(node, "BBSDEV.DRP")
        with open(path, "wb") as f:
            f.write(bbsdev_drp("socket", str(door_end.fileno()), "IBM437"))
        process = subprocess.Popen(["/bin/sh", "-c", command], env=environment({"BBSDEV_DRP": path}),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   pass_fds=[door_end.fileno()], start_new_session=True)
        door_end.close()
        caller, minutes, drop = Caller(os.dup(caller_end.fileno()), True), 120, node
        caller_end.close()
    elif name.startswith("wwiv"):
        if name == "wwiv-script":
            # The script of the page, named in the chain as the page says.
            script = os.path.join(game, "wwiv.sh")
            with open(script, "w") as f:
                f.write(recipe_script(hosts_md, "wwiv-script").replace("/srv/bbs", root))
            os.chmod(script, 0o755)
            chain = "/srv/bbs/doors/tumbler/wwiv.sh %E"
            if chain not in open(hosts_md, encoding="utf-8").read():
                fail("the page names no chain command for the script")
            command = chain.replace("/srv/bbs", root)
        elif len(recipe_command(hosts_md, RECIPE_OF.get(name, name))) > WWIV_COMMAND_MAX:
            fail("WWIV's chain editor would cut the command to %d characters" % WWIV_COMMAND_MAX)
        temp = os.path.join(root, "e", "1", "temp")
        os.makedirs(temp)
        door_end, caller_end = socket.socketpair()
        command = command.replace("%E", wwiv_drop(temp, door_end.fileno()))
        env = environment({"BBS": "5.9.0development", "WWIV_INSTANCE": "1"})
        if name in ("wwiv-socket", "wwiv-script"):
            process = subprocess.Popen(["/bin/sh", "-c", command], env=env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, pass_fds=[door_end.fileno()],
                                       start_new_session=True)
            caller = Caller(os.dup(caller_end.fileno()), True)
        elif name == "wwiv-socket-terminal":
            # wwivd started by the sysop in his terminal: the chain's
            # descriptors 0 to 2 are that terminal, the controlling terminal
            # of the session his shell leads, two processes above the chain
            # (his shell, wwivd, the chain's shell, which execs the door).
            sysops_master, sysops_terminal = pty.openpty()
            mode_before = termios.tcgetattr(sysops_terminal)
            env["CHAIN"] = command
            process = subprocess.Popen(["/bin/sh", "-c", '/bin/sh -c \'/bin/sh -c "$CHAIN"; exit $?\'; exit $?'],
                                       env=env, stdin=sysops_terminal, stdout=sysops_terminal,
                                       stderr=sysops_terminal, pass_fds=[door_end.fileno()],
                                       start_new_session=True, preexec_fn=take_terminal)
            caller = Caller(os.dup(caller_end.fileno()), True)
        else:
            # The caller on the pty; the socket line 2 names leaks into the
            # door all the same, and must stay untouched.
            master, slave = pty.openpty()
            tty.setraw(master)
            process = subprocess.Popen(["/bin/sh", "-c", command], env=env, stdin=slave, stdout=slave,
                                       pass_fds=[door_end.fileno()], start_new_session=True,
                                       preexec_fn=take_terminal)
            os.close(slave)
            caller = Caller(master, False)
            leaked = caller_end
        door_end.close()
        minutes, drop = 254, temp
    STARTED.append(process)
    drop_before = files_under(drop)
    caller.answer("(0 used, %d left) Do you need instructions: (Enter)=no?" % minutes, "")
    caller.answer("Enter digit number one", "1")
    caller.answer("Enter digit number two", "1")
    caller.answer("Enter digit number three", "1")
    caller.wait_for("You've broke into the vault!")
    caller.answer("Press Enter to Return to BBS:", "")
    code = wait_end(process)
    if code != 0:
        error = os.path.join(game, "$door.err")
        fail("the door ended with %d%s" % (code, (": " + read(error).decode("cp437")) if os.path.exists(error) else ""))
    if name in ("synchronet", "synchronet-doorsys", "wwiv-stdio", "magicka-stdio") and b"\xff" in caller.raw:
        fail("telnet bytes on a line that carries none: %r" % caller.raw[:16])
    if name == "wwiv-socket-terminal":
        if termios.tcgetattr(sysops_terminal) != mode_before:
            fail("the door changed the modes of the terminal wwivd runs in")
        os.set_blocking(sysops_master, False)
        try:
            if os.read(sysops_master, 64):
                fail("the door wrote on the terminal wwivd runs in")
        except BlockingIOError:
            pass
        os.close(sysops_terminal)
        os.close(sysops_master)
    if name in ("wwiv-socket", "wwiv-socket-terminal", "wwiv-script", "magicka-socket") and \
            not caller.raw.startswith(b"\xff\xfb\x01\xff\xfb\x03"):
        fail("no telnet on WWIV's socket: %r" % caller.raw[:16])
    for sysops in (b"Sec0=", b"(Local)", b"(Home)=Help"):
        if sysops in caller.plain():
            fail("the sysop's screen reached the caller: %r" % caller.plain())
    if shared is not None:
        if not shared.getblocking() or fcntl.fcntl(shared.fileno(), fcntl.F_GETFL) & os.O_NONBLOCK:
            fail("the door left the host's socket non-blocking")
        shared.close()
    if leaked is not None:
        leaked.setblocking(False)
        try:
            if leaked.recv(64):
                fail("the door wrote on the socket WWIV keeps for itself")
        except BlockingIOError:
            pass
    if files_under(drop) != drop_before:
        fail("the door changed the drop directory")
    check_won(game, os.path.join(game, "CALLER1"), HOST_NAME)
    if name == "synchronet" and os.stat(os.path.join(game, "TMBLER.DAT")).st_mode & 0o077:
        fail("the play list was made beyond Synchronet's umask 077")
    if not os.path.exists(os.path.join(game, "TMBLER.LCK")):
        fail("no lock file after the win")
    return command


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
    if len(sys.argv) != 6 or sys.argv[1] not in list(RECIPES) + list(HOSTED):
        fail("usage: host_recipe.py {%s} HOSTS_MD TMBLDOOR TMBLCFG DEMO_DIR"
             % ",".join(list(RECIPES) + list(HOSTED)))
    name, hosts_md, tmbldoor, tmblcfg, demo = sys.argv[1:]
    if name in HOSTED:
        root = tempfile.mkdtemp(prefix="tmblhost.", dir="/tmp")
        try:
            game = lay_out(root, tmbldoor, tmblcfg, demo)
            command = run_hosted(name, hosts_md, root, game)
            print("host recipe %s: passed (%s)" % (name, command))
        finally:
            for process in STARTED:
                process.poll()
                end_session(process)
            shutil.rmtree(root, ignore_errors=True)
        return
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

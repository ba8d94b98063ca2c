#!/usr/bin/env python3
"""The README and tmbldoor(1) against the programs they describe: the help
rows that Home shows, quoted as the door draws them, each of their labels
named in the key table beside its key; the status rows' fields explained
in both; every environment variable of the manual listed once; and every
fuzz target of fuzzers/ built and run by ./fuzz.

    docs_check.py REPO
"""
import os
import re
import sys

problems = []


def check(ok, what):
    if not ok:
        problems.append(what)


def literal(source, name):
    """The text of a C++ string_view constant, escapes read as C reads them."""
    match = re.search(r"%s\s*=\s*((?:\s*\"(?:[^\"\\]|\\.)*\")+);" % name, source)
    if not match:
        sys.exit("docs check: no %s in call/status_line.cpp" % name)
    parts = re.findall(r"\"((?:[^\"\\]|\\.)*)\"", match.group(1))
    return "".join(parts).encode("latin-1").decode("unicode_escape")


def section(text, start, end):
    at = text.find(start)
    if at < 0:
        return ""
    stop = text.find(end, at + len(start))
    return text[at:stop if stop >= 0 else len(text)]


def main():
    repo = sys.argv[1]
    read = lambda path: open(os.path.join(repo, path), encoding="utf-8").read()
    readme, manual = read("README.md"), read("man/tmbldoor.1.in")
    status_source, status_header = read("call/status_line.cpp"), read("call/status_line.h")

    # The help rows as drawn, code page 437's arrows as the README shows them.
    version = re.search(r'status_version_text = "([^"]*)"', status_header).group(1)
    rows = [literal(status_source, "help_row_1_start") + version, literal(status_source, "help_row_2")]
    rows = [row.replace("\x18", "\u2191").replace("\x19", "\u2193").rstrip() for row in rows]
    for row in rows:
        check(row.strip() in readme, "the README does not show the help row %r" % row.strip())

    # Each label of the help rows, beside its key in the README's key table.
    table = section(readme, "| Key | What it does |", "\n\n")
    keys_of = {"N": ["Alt-N"], "X": ["Alt-X"], "F": ["Alt-F"], "I": ["Alt-I"], "P": ["Alt-P"],
               "\u2191\u2193": ["Up", "Down"]}
    for label in re.findall(r"\S+=\S+", " ".join(rows)):
        name = label.split("=")[0]
        for key in keys_of.get(name, [name]):
            line = next((l for l in table.splitlines() if l.startswith("| %s |" % key)), None)
            check(line is not None, "the key table has no row for %s" % key)
            if line is not None:
                check("`%s`" % label in line, "the key table's %s row does not name %s" % (key, label))
        # The manual names the label too, in roff's spelling of a hyphen.
        check(label.replace("-", "\\-") in manual or label in manual or name.startswith("\u2191"),
              "tmbldoor(1) does not name the help row's %s" % label)

    # The normal view's fields, explained in both.
    for field in ("(38400E)", "Sec0=110", "#On=", "(A)", "(Home)=Help"):
        check(field in readme, "the README does not explain %s" % field)
        check(field.replace("-", "\\-") in manual, "tmbldoor(1) does not explain %s" % field)
    check("digit" in section(readme, "### The status rows", "### The sysop's keys"),
          "the README does not explain the activity digit")
    check("digit" in section(manual, ".SH THE STATUS ROWS", ".SH THE SYSOP"),
          "tmbldoor(1) does not explain the activity digit")

    # The manual's environment: each variable once.
    environment = section(manual, ".SH ENVIRONMENT", "\n.SH ")
    names = re.findall(r"^\.TP\n\.B[IR]* (\S+)", environment, re.M)
    for name in sorted(set(names)):
        check(names.count(name) == 1, "tmbldoor(1) lists %s %d times" % (name, names.count(name)))

    # ./fuzz runs what fuzzers/CMakeLists.txt builds: every NAME_fuzz.cpp.
    files = {f[:-len("_fuzz.cpp")] for f in os.listdir(os.path.join(repo, "fuzzers")) if f.endswith("_fuzz.cpp")}
    listed = re.search(r"set\(OST_FUZZ_TARGETS([^)]*)\)", read("fuzzers/CMakeLists.txt")).group(1).split()
    check(files == set(listed), "fuzz targets: files %s, built %s" % (sorted(files), sorted(listed)))
    fuzz_text = section(readme, "./fuzz SECONDS", "\n\n")
    check(not re.search(r"\b(\d+|two|three|four|five|six|seven|eight|nine|ten) (fuzz )?targets\b", fuzz_text),
          "the README counts the fuzz targets: %r" % fuzz_text)

    if problems:
        for problem in problems:
            print("docs check: " + problem, file=sys.stderr)
        sys.exit(1)
    print("docs check: passed")


main()

#!/usr/bin/env python3
"""The folders' floors, checked: every product folder stands on a floor of
the README's list ("### Floors", bottom to top, one numbered line per
floor), and a file includes only its own folder and folders of lower
floors, so that no folder can include one that includes it back. Also: each
product folder has its note (README.md), and each test folder its suite in
tests/CMakeLists.txt. Prints every fault as FILE:LINE and exits 1.

    folder_floors.py [ROOT]
"""
import os
import re
import sys

ROOT = sys.argv[1] if len(sys.argv) > 1 else "."
NOT_PRODUCT = {"tests", "bench", "fuzzers"}
TEST_ONLY = {"support", "hosts", "package", "floors"}
SOURCE = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]*"')
FLOOR_LINE = re.compile(r"^\d+\.\s+((?:`[\w.-]+/`(?:,\s*)?)+)")

faults = []


def floors_of_readme():
    """Folder -> floor number, from the numbered lines under "### Floors"."""
    path = os.path.join(ROOT, "README.md")
    floors, inside = {}, False
    with open(path, encoding="utf-8") as fh:
        for line in fh:
            if line.startswith("#"):
                inside = line.strip() == "### Floors"
                continue
            m = FLOOR_LINE.match(line) if inside else None
            if m:
                level = len(set(floors.values())) + 1
                for folder in re.findall(r"`([\w.-]+)/`", m.group(1)):
                    floors[folder] = level
    if not floors:
        sys.exit(f"folder_floors: README.md has no floor list under \"### Floors\"")
    return floors


def product_folders():
    for name in sorted(os.listdir(ROOT)):
        path = os.path.join(ROOT, name)
        if name.startswith((".", "build")) or name in NOT_PRODUCT or not os.path.isdir(path):
            continue
        files = [f for f in os.listdir(path) if f.endswith(SOURCE)]
        if files:
            yield name, sorted(files)


def main():
    floors = floors_of_readme()
    for folder, files in product_folders():
        if folder not in floors:
            faults.append(f"{folder}/: no floor in README.md's floor list")
            continue
        if not os.path.isfile(os.path.join(ROOT, folder, "README.md")):
            faults.append(f"{folder}/: no README.md saying what the folder is for and what it may include")
        for name in files:
            rel = f"{folder}/{name}"
            with open(os.path.join(ROOT, rel), encoding="utf-8", errors="replace") as fh:
                for number, line in enumerate(fh, 1):
                    m = INCLUDE.match(line)
                    if not m or m.group(1) == folder:
                        continue
                    target = m.group(1)
                    if target not in floors:
                        if os.path.isdir(os.path.join(ROOT, target)):
                            faults.append(f"{rel}:{number}: {line.strip()}: {target}/ is no product folder")
                    elif floors[target] >= floors[folder]:
                        faults.append(f"{rel}:{number}: {line.strip()}: {target}/ (floor {floors[target]}) "
                                      f"is not below {folder}/ (floor {floors[folder]})")
    suites_file = os.path.join(ROOT, "tests", "CMakeLists.txt")
    if os.path.isfile(suites_file):
        suites = set(re.findall(r"^\s*ost_suite\((\w+)", open(suites_file).read(), re.M))
        tests = os.path.join(ROOT, "tests")
        for name in sorted(os.listdir(tests)):
            folder = os.path.join(tests, name)
            if (os.path.isdir(folder) and name not in suites and name not in TEST_ONLY
                    and any(f.endswith("_test.cpp") for f in os.listdir(folder))):
                faults.append(f"tests/{name}/: tests that no ost_suite({name} ...) in tests/CMakeLists.txt builds")
    for fault in faults:
        print(fault)
    print(f"folder floors: {len(faults)} faults, {len(set(floors.values()))} floors")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

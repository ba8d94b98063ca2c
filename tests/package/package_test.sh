#!/usr/bin/env bash
# The Debian package as a sysop gets it: cpack builds it from BUILD_DIR, it
# is unpacked into a scratch root, its files and dependencies are checked,
# both manuals render without a warning, both programs answer --help and
# --version, and the installed tmbldoor plays a whole local game on a copy
# of the installed demo node.
#   package_test.sh BUILD_DIR PLAY_GAME
set -euo pipefail
build=$1
play_game=$2

fail() {
  echo "package test: $*" >&2
  exit 1
}

# Short, because the door keeps at most 50 characters of its system directory.
scratch=$(mktemp -d /tmp/tumbler-pkg.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
debs=("$scratch"/pkg/tumbler_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single package in $scratch/pkg"
deb=${debs[0]}

# The dependencies are the package tools' findings: the C library and
# ncurses at least, each with a version.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libncursesw6; do
  [[ $depends =~ (^|, )$library\ \(\>=\ [0-9] ]] || fail "Depends lacks $library: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = tumbler ] || fail "the package is not called tumbler"

root=$scratch/root
dpkg -x "$deb" "$root"
doc=usr/share/doc/tumbler
for file in usr/bin/tmbldoor usr/bin/tmblcfg usr/share/man/man1/tmbldoor.1.gz usr/share/man/man1/tmblcfg.1.gz \
            $doc/README.md $doc/TMBLER.SCR $doc/TMBLER.HLP \
            $doc/demo/PCBOARD.DAT $doc/demo/USERS $doc/demo/TMBLER.CNF $doc/demo/TMBLER.SCR $doc/demo/TMBLER.HLP; do
  [ -f "$root/$file" ] || fail "the package has no /$file"
done
[ -x "$root/usr/bin/tmbldoor" ] && [ -x "$root/usr/bin/tmblcfg" ] || fail "the programs are not executable"

# The installed README links only what is installed, and names no command
# of the source tree.
readme=$root/$doc/README.md
for link in $(grep -o '](\([^)]*\))' "$readme" | sed 's/^](//; s/)$//'); do
  [ -e "$root/$doc/$link" ] || fail "the installed README links $link, which is not installed"
done
if grep -nE '\./(play|test|fuzz)|make-picture|source tree' "$readme"; then
  fail "the installed README names what only the source tree has"
fi
grep -q "### The sysop's keys" "$readme" || fail "the installed README lacks the key table"

for page in tmbldoor tmblcfg; do
  manual=$root/usr/share/man/man1/$page.1.gz
  warnings=$(MANWIDTH=80 man --warnings -l "$manual" 2>&1 >"$scratch/$page.txt") || fail "man -l $page failed: $warnings"
  [ -z "$warnings" ] || fail "man -l $page warns: $warnings"
  grep -q "^SYNOPSIS" "$scratch/$page.txt" || fail "the $page manual has no synopsis"
  # The installed manual names where the demo node was installed.
  grep -q "/usr/share/doc/tumbler" "$scratch/$page.txt" || fail "the $page manual does not name /$doc"
done

version=$(dpkg-deb -f "$deb" Version)
[ "$("$root/usr/bin/tmbldoor" --version | head -n 1)" = "tmbldoor (Tumbler) $version" ] ||
  fail "tmbldoor --version does not name $version"
"$root/usr/bin/tmblcfg" --help </dev/null | grep -q "^Usage: tmblcfg" || fail "tmblcfg --help"

node=$scratch/node
cp -R "$root/$doc/demo" "$node"
"$play_game" "$root/usr/bin/tmbldoor" "$node" || fail "the installed door's game ended with $?"
# The won game's records, in the copy only.
[ -f "$node/TMBLER.DAT" ] || fail "no play list after the game"
[ -f "$node/TMBLER.LCK" ] || fail "no lock file after the win"
grep -q "SYSOP @X0Cbroke the vault" "$node/TUMBLERS" || fail "no winner line"
[ "$(sed -n 11p "$node/TMBLER.CNF" | tr -d '\r')" = SYSOP ] || fail "the configuration names no last winner"
[ ! -e "$root/$doc/demo/TMBLER.DAT" ] || fail "the game wrote into the installed demo node"
echo "package test: passed"

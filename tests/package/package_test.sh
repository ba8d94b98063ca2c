#!/usr/bin/env bash
# The Debian package as a sysop gets it: cpack builds it from BUILD_DIR, it
# is unpacked into a scratch root, its files and dependencies are checked,
# both manuals render without a warning, both programs answer --help and
# --version, and the installed tmbldoor plays a whole local game on a copy
# of the installed demo node.
# The package is of the build's architecture (ARCH: amd64, arm64, armhf),
# its programs of that machine, and it installs into a scratch dpkg root and
# is removed from it again without a trace. A cross build's programs run
# under the emulator that OST_EMULATOR names (ctest sets it).
#   package_test.sh BUILD_DIR PLAY_GAME ARCH
set -euo pipefail
build=$1
play_game=$2
arch=${3:-$(dpkg --print-architecture)}
run=()
if [ -n "${OST_EMULATOR:-}" ]; then run=("$OST_EMULATOR"); fi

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
# Someone who answers for it: a name and an address that mail could reach.
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[[ $maintainer =~ ^[^\<\>@]+\ \<[^\<\>@\ ]+@[^\<\>@\ ]+\.[a-z]+\>$ ]] || fail "no real maintainer: $maintainer"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] ||
  fail "the package is for $(dpkg-deb -f "$deb" Architecture), not $arch"
[[ $deb == *_"$arch".deb ]] || fail "the package's file name $(basename "$deb") does not end in _$arch.deb"

root=$scratch/root
dpkg -x "$deb" "$root"
doc=usr/share/doc/tumbler
# The game's texts and the demo node are data, kept where a system that
# leaves out /usr/share/doc still has them.
data=usr/share/tumbler
for file in usr/bin/tmbldoor usr/bin/tmblcfg usr/share/man/man1/tmbldoor.1.gz usr/share/man/man1/tmblcfg.1.gz \
            $doc/README.md $doc/HOSTS.md $doc/copyright $data/TMBLER.SCR $data/TMBLER.HLP \
            $data/demo/PCBOARD.DAT $data/demo/USERS $data/demo/TMBLER.CNF $data/demo/TMBLER.SCR \
            $data/demo/TMBLER.HLP; do
  [ -f "$root/$file" ] || fail "the package has no /$file"
done
[ -x "$root/usr/bin/tmbldoor" ] && [ -x "$root/usr/bin/tmblcfg" ] || fail "the programs are not executable"
cmp -s "$root/$data/TMBLER.SCR" "$root/$data/demo/TMBLER.SCR" || fail "the opening screen differs from the demo node's"

# Debian's machine-readable copyright file, naming the package's maintainer.
copyright=$root/$doc/copyright
[ "$(head -n 1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "the copyright file is not in Debian's format"
for field in "Upstream-Name: Tumbler" "Upstream-Contact: $maintainer" "Files: *" "Copyright: " "License: "; do
  grep -qF -- "$field" "$copyright" || fail "the copyright file lacks \"$field\""
done
# The programs are of the package's machine; ncurses is theirs (the
# dependency above was found for the same architecture's library).
case $arch in
  amd64) machine="x86-64" ;;
  arm64) machine="ARM aarch64" ;;
  armhf) machine="ARM, EABI5" ;;
  *) machine="" ;;
esac
for program in tmbldoor tmblcfg; do
  description=$(file -b "$root/usr/bin/$program")
  [[ $description == *"$machine"* ]] || fail "$program is not an $arch program: $description"
done

# The installed README and host recipes link only what is installed, name
# no command or file of the source tree, and every path of the package they
# name is in it.
for page in README.md HOSTS.md; do
  installed=$root/$doc/$page
  for link in $(grep -o '](\([^)]*\))' "$installed" | sed 's/^](//; s/)$//'); do
    [ -e "$root/$doc/$link" ] || fail "the installed $page links $link, which is not installed"
  done
  if grep -nE '\./(play|test|fuzz)\b|make-picture|source tree|tests/|docs/HOSTS' "$installed"; then
    fail "the installed $page names what only the source tree has"
  fi
  for path in $(grep -oE '/usr/(bin|share)/[A-Za-z0-9_./-]*[A-Za-z0-9_]' "$installed" | sort -u); do
    [ -e "$root$path" ] || fail "the installed $page names $path, which the package does not have"
  done
done
grep -q "### The sysop's keys" "$root/$doc/README.md" || fail "the installed README lacks the key table"
grep -q "### The status rows" "$root/$doc/README.md" || fail "the installed README lacks the status rows"

for page in tmbldoor tmblcfg; do
  manual=$root/usr/share/man/man1/$page.1.gz
  warnings=$(MANWIDTH=80 man --warnings -l "$manual" 2>&1 >"$scratch/$page.txt") || fail "man -l $page failed: $warnings"
  [ -z "$warnings" ] || fail "man -l $page warns: $warnings"
  grep -q "^SYNOPSIS" "$scratch/$page.txt" || fail "the $page manual has no synopsis"
  # The installed manual names where the package put what it names.
  for path in $(grep -oE '/usr/(bin|share)/[A-Za-z0-9_./-]*[A-Za-z0-9_]' "$scratch/$page.txt" | sort -u); do
    [ -e "$root$path" ] || fail "the $page manual names $path, which the package does not have"
  done
done
grep -q "/$data/demo" "$scratch/tmbldoor.txt" || fail "the tmbldoor manual does not name /$data/demo"
grep -q "/$doc/README.md" "$scratch/tmblcfg.txt" || fail "the tmblcfg manual does not name /$doc/README.md"

version=$(dpkg-deb -f "$deb" Version)
[ "$("${run[@]}" "$root/usr/bin/tmbldoor" --version | head -n 1)" = "tmbldoor (Tumbler) $version" ] ||
  fail "tmbldoor --version does not name $version"
"${run[@]}" "$root/usr/bin/tmblcfg" --help </dev/null | grep -q "^Usage: tmblcfg" || fail "tmblcfg --help"

node=$scratch/node
cp -R "$root/$data/demo" "$node"
"${run[@]}" "$play_game" "$root/usr/bin/tmbldoor" "$node" || fail "the installed door's game ended with $?"
# The won game's records, in the copy only.
[ -f "$node/TMBLER.DAT" ] || fail "no play list after the game"
[ -f "$node/TMBLER.LCK" ] || fail "no lock file after the win"
grep -q "SYSOP @X0Cbroke the vault" "$node/TUMBLERS" || fail "no winner line"
[ "$(sed -n 11p "$node/TMBLER.CNF" | tr -d '\r')" = SYSOP ] || fail "the configuration names no last winner"
[ ! -e "$root/$data/demo/TMBLER.DAT" ] || fail "the game wrote into the installed demo node"
# Installed and removed by dpkg in a scratch root of its own (the package's
# dependencies are not there, so they are not asked for): every file in
# place and listed as the package's, and after the purge nothing of it left.
dpkg_root=$scratch/dpkg-root
mkdir -p "$dpkg_root/var/lib/dpkg/info" "$dpkg_root/var/lib/dpkg/updates"
touch "$dpkg_root/var/lib/dpkg/status" "$dpkg_root/var/lib/dpkg/available"
dpkg_in_root() { dpkg --root="$dpkg_root" --log=/dev/null "$@" >>"$scratch/dpkg.log" 2>&1; }
if [ "$arch" != "$(dpkg --print-architecture)" ]; then
  dpkg_in_root --add-architecture "$arch" || { cat "$scratch/dpkg.log" >&2; fail "dpkg --add-architecture $arch"; }
fi
dpkg_in_root --force-depends -i "$deb" || { cat "$scratch/dpkg.log" >&2; fail "dpkg could not install the package"; }
[ "$(dpkg-query --root="$dpkg_root" -W -f='${Status} ${Architecture}' tumbler)" = "install ok installed $arch" ] ||
  fail "dpkg does not list tumbler:$arch as installed"
for file in usr/bin/tmbldoor usr/bin/tmblcfg usr/share/man/man1/tmbldoor.1.gz $doc/README.md $doc/copyright \
            $data/TMBLER.SCR $data/demo/PCBOARD.DAT; do
  [ -f "$dpkg_root/$file" ] || fail "dpkg did not install /$file"
done
dpkg_in_root --purge tumbler || { cat "$scratch/dpkg.log" >&2; fail "dpkg could not remove the package"; }
left=$(cd "$dpkg_root" && find . -path ./var -prune -o ! -type d -print)
[ -z "$left" ] || fail "files left after the purge: $left"
dpkg-query --root="$dpkg_root" -W tumbler >/dev/null 2>&1 && fail "dpkg still knows tumbler after the purge"
echo "package test: passed ($arch)"

#!/usr/bin/env bash
# The README's install section as a sysop runs it on a machine without the
# test packages: libvterm hidden from pkg-config, a Release build configured,
# built and installed into a scratch root, and the Debian package made from
# it. A Release build builds no test suites unless asked, so it needs
# neither GoogleTest nor libvterm.
#   install_test.sh SOURCE_DIR
set -euo pipefail
source=$1

fail() {
  echo "install test: $*" >&2
  exit 1
}

scratch=$(mktemp -d /tmp/tumbler-install.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# pkg-config finds everything it found before but libvterm.
mkdir "$scratch/pkgconfig"
IFS=: read -r -a search <<<"$(pkg-config --variable pc_path pkg-config)"
for dir in "${search[@]}"; do
  for pc in "$dir"/*.pc; do
    [ -e "$pc" ] && [ "$(basename "$pc")" != vterm.pc ] && ln -sf "$pc" "$scratch/pkgconfig/"
  done
done
export PKG_CONFIG_LIBDIR=$scratch/pkgconfig
! pkg-config --exists vterm || fail "libvterm is still found"

build=$scratch/build-release
cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release >"$scratch/configure.log" 2>&1 ||
  { cat "$scratch/configure.log" >&2; fail "a Release build cannot be configured without libvterm"; }
[ ! -e "$build/tests" ] || fail "a Release build builds the test suites"
cmake --build "$build" -j 4 >"$scratch/build.log" 2>&1 || { tail -n 40 "$scratch/build.log" >&2; fail "build failed"; }
DESTDIR=$scratch/root cmake --install "$build" --prefix /usr/local >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "install failed"; }
prefix=$scratch/root/usr/local
for file in bin/tmbldoor bin/tmblcfg share/man/man1/tmbldoor.1.gz share/man/man1/tmblcfg.1.gz \
            share/tumbler/TMBLER.SCR share/tumbler/TMBLER.HLP share/tumbler/demo/PCBOARD.DAT \
            share/doc/tumbler/README.md share/doc/tumbler/HOSTS.md share/doc/tumbler/copyright; do
  [ -f "$prefix/$file" ] || fail "the install has no $file"
done
"$prefix/bin/tmbldoor" --version | grep -q "^tmbldoor (Tumbler) " || fail "the installed tmbldoor does not run"
# The installed manual names the data directory of this prefix.
zcat "$prefix/share/man/man1/tmbldoor.1.gz" | grep -q "/usr/local/share/tumbler/demo" ||
  fail "the installed manual does not name /usr/local/share/tumbler/demo"

(cd "$build" && cpack -G DEB >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
debs=("$build"/tumbler_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no package"
echo "install test: passed"

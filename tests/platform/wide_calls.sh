#!/usr/bin/env bash
# wide_calls.sh PROGRAM...: a 32-bit build calls the C library's 64-bit file
# and time functions (built with _FILE_OFFSET_BITS=64 and _TIME_BITS=64),
# never the old names whose offsets, inode numbers and times are 32 bits:
# with those, readdir() fails on a large directory cookie, files past 2 GiB
# cannot be reached and the clock ends in January 2038.
set -euo pipefail
for program in "$@"; do
  symbols=$(readelf -W --dyn-syms "$program" | awk '$7 == "UND" { sub(/@.*/, "", $8); print $8 }' | sort -u)
  old=()
  for name in open openat creat lseek ftruncate truncate readdir stat fstat lstat fstatat fcntl \
              clock_gettime gettimeofday time localtime_r gmtime_r mktime timegm utimensat futimens \
              nanosleep clock_nanosleep ppoll pselect select difftime; do
    if grep -qx "$name" <<<"$symbols"; then old+=("$name"); fi
  done
  [ ${#old[@]} -eq 0 ] || { echo "wide_calls: $program calls the 32-bit ${old[*]}" >&2; exit 1; }
  for name in __clock_gettime64 readdir64 open64; do
    grep -qx "$name" <<<"$symbols" || { echo "wide_calls: $program does not call $name" >&2; exit 1; }
  done
  echo "wide_calls: $(basename "$program") calls only the 64-bit file and time functions"
done

# Cross-building for 64-bit ARM (a Raspberry Pi 3/4/5 on a 64-bit system)
# with Debian's crossbuild-essential-arm64 and the :arm64 libraries; the
# suites run under qemu-user (./test's cross check).
set(OST_CROSS_TRIPLET aarch64-linux-gnu)
set(OST_CROSS_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

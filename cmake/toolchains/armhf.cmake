# Cross-building for 32-bit ARM with hardware floating point (Raspberry Pi
# OS 32-bit, Debian armhf) with crossbuild-essential-armhf and the :armhf
# libraries; the suites run under qemu-user (./test's cross check).
set(OST_CROSS_TRIPLET arm-linux-gnueabihf)
set(OST_CROSS_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

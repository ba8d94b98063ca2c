# What the architecture files beside this one share: Debian's cross
# compiler for OST_CROSS_TRIPLET, libraries and pkg-config files from the
# multiarch folders of that architecture, and the test programs run
# through qemu-user (OST_CROSS_QEMU), which finds the architecture's dynamic
# loader and libraries where multiarch put them.
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${OST_CROSS_TRIPLET})
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "arm")
  set(CMAKE_SYSTEM_PROCESSOR armv7l)
endif()
set(CMAKE_C_COMPILER ${OST_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${OST_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${OST_CROSS_TRIPLET})

# Only the architecture's own libraries and headers; programs from the host.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_ROOT_PATH /usr/${OST_CROSS_TRIPLET} /usr/lib/${OST_CROSS_TRIPLET} /)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${OST_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

find_program(OST_CROSS_QEMU_PATH ${OST_CROSS_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${OST_CROSS_QEMU_PATH})

# Cross build for Windows x86-64 with Debian's MinGW-w64, posix thread model
# (std::thread and std::mutex need it).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVEL_MINGW_TRIPLE x86_64-w64-mingw32)
set(ORVEL_MINGW_SYSROOT /usr/${ORVEL_MINGW_TRIPLE})

set(CMAKE_C_COMPILER ${ORVEL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVEL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVEL_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${ORVEL_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${ORVEL_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers come from the MinGW tree only; programs (juceaide,
# wine) and CMake package files (Debian's JUCE) come from the host.
set(CMAKE_FIND_ROOT_PATH ${ORVEL_MINGW_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Debian's JUCE keeps its CMake package in the host's multiarch folder, which
# a Windows target does not search by itself.
list(APPEND CMAKE_PREFIX_PATH /usr/lib/x86_64-linux-gnu/cmake)

# The C and C++ run-times and winpthread go inside every binary, so a
# plug-in or program needs no DLL beyond the system's.
set(orvelStaticRuntime "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${orvelStaticRuntime}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${orvelStaticRuntime}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${orvelStaticRuntime}")
unset(orvelStaticRuntime)

# CTest and test discovery run the Windows programs under Wine.
get_filename_component(orvelToolchainRoot "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${orvelToolchainRoot}/scripts/lib/windows-wine-run.sh")
unset(orvelToolchainRoot)

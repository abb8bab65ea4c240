# Cross-compiling for 64-bit Windows on Debian with MinGW-w64 (posix threads:
# the code uses std::thread and std::mutex). Used by scripts/windows.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Libraries and headers come from the MinGW tree and from the static image
# libraries built for it (MIRAVEL_PREFIXE_WINDOWS); programs and JUCE's CMake
# package (with its prebuilt juceaide) from the build machine.
set(MIRAVEL_PREFIXE_WINDOWS "" CACHE PATH "Where the MinGW builds of libjpeg and libpng are installed")
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${MIRAVEL_PREFIXE_WINDOWS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Programs built here that the build itself runs (the preset writer) and the
# tests run under Wine.
find_program(MIRAVEL_WINE NAMES wine)
if(MIRAVEL_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/lancer-wine.sh")
endif()

# 64-bit Windows with Debian's MinGW-w64 compiler, POSIX threads variant
# (g++-mingw-w64-x86-64-posix); the programs run under wine. Linked statically
# so that they need no MinGW DLL (libstdc++, libgomp, winpthreads) beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
# FindOpenMP would pick libgomp's import library; -lgomp with -static takes the
# static one.
set(OpenMP_gomp_LIBRARY gomp CACHE STRING "OpenMP runtime, linked statically")

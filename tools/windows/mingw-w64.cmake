# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix thread model, for
# std::thread and std::mutex); the test programs run under Wine through CTest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QELVO_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QELVO_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QELVO_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${QELVO_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QELVO_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Self-contained programs and libraries (the window's qelvo-window.dll): no libstdc++, libgcc
# or winpthread DLL to put beside each one.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)

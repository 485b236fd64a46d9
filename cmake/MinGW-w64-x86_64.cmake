# Cross-building for 64-bit Windows with Debian's MinGW-w64 (posix thread model: the win32 one has no std::mutex or
# std::thread in GCC 12). Tests run under wine64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)

# Programs from the host; headers, libraries and packages only from the target's roots (the MinGW root and any
# prefix given in CMAKE_PREFIX_PATH, such as the cross-built GoogleTest).
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(BLANQ_WINE64 NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(BLANQ_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${BLANQ_WINE64}")
endif()

# Qt for MinGW as scripts/build-qt-windows makes it: -DBLANQ_QT_WINDOWS_DIR=<the folder that script prints>. It is
# a root like the MinGW one; its tools (moc, rcc, uic) are the host's Qt of the same version. (Qt's own build uses
# this file too, without that variable.)
if(BLANQ_QT_WINDOWS_DIR)
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BLANQ_QT_WINDOWS_DIR)
  list(APPEND CMAKE_FIND_ROOT_PATH "${BLANQ_QT_WINDOWS_DIR}")
  list(APPEND CMAKE_PREFIX_PATH "${BLANQ_QT_WINDOWS_DIR}")
  set(QT_HOST_PATH "/usr" CACHE PATH "Prefix of the host's Qt, whose tools the cross-built Qt uses")
  if(EXISTS /usr/lib/x86_64-linux-gnu/cmake/Qt6HostInfo)
    set(QT_HOST_PATH_CMAKE_DIR "/usr/lib/x86_64-linux-gnu/cmake" CACHE PATH "Packages of the host's Qt")
  endif()
endif()

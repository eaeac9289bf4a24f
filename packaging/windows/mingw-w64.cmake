# Cross-compiling for 64-bit Windows with Debian's MinGW-w64. The posix
# thread model, since Qt and our code use std::thread and std::mutex; it
# brings libwinpthread-1.dll, which the Windows folder ships.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QX_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QX_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QX_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${QX_MINGW}-windres)

# QX_QT_PREFIX: where packaging/windows/build-qt.sh put the Qt built for
# Windows. Handed on to try_compile so that its checks see it too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QX_QT_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${QX_MINGW})
if(QX_QT_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${QX_QT_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

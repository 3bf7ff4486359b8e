# Cross build of the whole tool for 64-bit Windows: the window and the command
# line on Qt and libpq cross-built by scripts/windows-sdk.sh. The C++ runtime
# stays a shared DLL, as Qt's DLLs were built with it; the programs run under
# wine, with those DLLs copied beside them.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64-sdk.cmake)

set(VETLIS_WINDOWS_SDK /var/cache/vetlis CACHE PATH "Where scripts/windows-sdk.sh keeps Qt and libpq for Windows")
# The versioned folders themselves: libpq's pkg-config file names its own.
file(REAL_PATH ${VETLIS_WINDOWS_SDK}/qt VETLIS_WINDOWS_QT)
file(REAL_PATH ${VETLIS_WINDOWS_SDK}/libpq VETLIS_WINDOWS_LIBPQ)
list(APPEND CMAKE_FIND_ROOT_PATH ${VETLIS_WINDOWS_QT} ${VETLIS_WINDOWS_LIBPQ})
set(ENV{PKG_CONFIG_LIBDIR} ${VETLIS_WINDOWS_LIBPQ}/lib/pkgconfig)

# Qt's tools (moc, uic, rcc) run here: Debian's own.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

find_program(VETLIS_WINE NAMES wine64 wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VETLIS_WINE})

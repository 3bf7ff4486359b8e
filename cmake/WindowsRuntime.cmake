# What the Windows programs load at run time, copied beside them in the build
# folder (so they run under wine from there) and installed beside them: Qt's
# DLLs and plugins, libpq and MinGW's C++ runtime. A missing platform plugin
# makes Qt open a modal box that no one under wine answers, so the plugins the
# programs and tests use are all here.
set(VETLIS_WINDOWS_DLLS
    ${VETLIS_WINDOWS_QT}/bin/Qt6Core.dll
    ${VETLIS_WINDOWS_QT}/bin/Qt6Gui.dll
    ${VETLIS_WINDOWS_QT}/bin/Qt6Widgets.dll
    ${VETLIS_WINDOWS_LIBPQ}/bin/libpq.dll
    /usr/lib/gcc/x86_64-w64-mingw32/12-posix/libstdc++-6.dll
    /usr/lib/gcc/x86_64-w64-mingw32/12-posix/libgcc_s_seh-1.dll
    /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll)
# Folder under the programs' own, then the plugin.
set(VETLIS_WINDOWS_PLUGINS
    platforms/qwindows.dll
    platforms/qminimal.dll
    styles/qwindowsvistastyle.dll
    imageformats/qico.dll)
# Only the tests load it; the installer leaves it out.
set(VETLIS_WINDOWS_TEST_DLLS ${VETLIS_WINDOWS_QT}/bin/Qt6Test.dll)

foreach(dll IN LISTS VETLIS_WINDOWS_DLLS VETLIS_WINDOWS_TEST_DLLS)
    if(NOT EXISTS ${dll})
        message(FATAL_ERROR "${dll} is missing: run scripts/windows-sdk.sh, or install MinGW-w64 (posix threads)")
    endif()
endforeach()

# Copied stripped of what nothing loads (Debian's libstdc++-6.dll carries 22 MB
# of debug sections); the installer takes these copies.
set(deployed)
set(VETLIS_WINDOWS_DEPLOYED_DLLS)
foreach(dll IN LISTS VETLIS_WINDOWS_DLLS VETLIS_WINDOWS_TEST_DLLS)
    get_filename_component(name ${dll} NAME)
    set(target ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name})
    add_custom_command(OUTPUT ${target} COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${target} ${dll} DEPENDS ${dll} VERBATIM)
    list(APPEND deployed ${target})
    if(dll IN_LIST VETLIS_WINDOWS_DLLS)
        list(APPEND VETLIS_WINDOWS_DEPLOYED_DLLS ${target})
    endif()
endforeach()
foreach(plugin IN LISTS VETLIS_WINDOWS_PLUGINS)
    set(target ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${plugin})
    add_custom_command(OUTPUT ${target}
        COMMAND ${CMAKE_COMMAND} -E copy ${VETLIS_WINDOWS_QT}/plugins/${plugin} ${target}
        DEPENDS ${VETLIS_WINDOWS_QT}/plugins/${plugin} VERBATIM)
    list(APPEND deployed ${target})
endforeach()
add_custom_target(windows_runtime ALL DEPENDS ${deployed})

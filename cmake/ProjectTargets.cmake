# Settings every target of the project gets, applied once after all folders are
# read: the project's warnings, the faster link, and Qt's code generators only
# where Qt is used.

# A change in one library relinks every program and test above it; lld does
# that several times faster than the default linker. Chosen when installed.
option(VETLIS_LLD "Link with lld when it is installed (Linux)" ON)
set(VETLIS_LINK_OPTIONS)
if(VETLIS_LLD AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    include(CheckLinkerFlag)
    check_linker_flag(CXX -fuse-ld=lld VETLIS_HAVE_LLD)
    if(VETLIS_HAVE_LLD)
        set(VETLIS_LINK_OPTIONS -fuse-ld=lld)
    endif()
endif()

# Debug information is most of what a link copies (three quarters of the time
# of a test linking the window's library); kept in .dwo files beside the
# objects, the programs only point at it (the Debian package strips it either
# way). The default preset, the developers' build, has it on. DWARF 4, as
# Debian 12's valgrind gives up on programs with split DWARF 5.
option(VETLIS_SPLIT_DEBUG_INFO "Keep debug information out of the links (-gsplit-dwarf)" OFF)
set(VETLIS_COMPILE_OPTIONS)
if(VETLIS_SPLIT_DEBUG_INFO AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set(VETLIS_COMPILE_OPTIONS -gsplit-dwarf -gdwarf-4)
endif()

# Whether target uses Qt, directly or through the project's libraries it links.
function(vetlis_target_uses_qt target result)
    get_property(known GLOBAL PROPERTY VETLIS_USES_QT_${target} SET)
    if(known)
        get_property(uses GLOBAL PROPERTY VETLIS_USES_QT_${target})
        set(${result} ${uses} PARENT_SCOPE)
        return()
    endif()
    set(uses OFF)
    get_target_property(libraries ${target} LINK_LIBRARIES)
    foreach(library IN LISTS libraries)
        if(library MATCHES "^Qt6?::")
            set(uses ON)
        elseif(TARGET ${library})
            get_target_property(imported ${library} IMPORTED)
            if(NOT imported)
                vetlis_target_uses_qt(${library} uses)
            endif()
        endif()
        if(uses)
            break()
        endif()
    endforeach()
    set_property(GLOBAL PROPERTY VETLIS_USES_QT_${target} ${uses})
    set(${result} ${uses} PARENT_SCOPE)
endfunction()

function(vetlis_finish_targets directory)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
            continue()
        endif()
        target_link_libraries(${target} PRIVATE vetlis_warnings)
        target_compile_options(${target} PRIVATE ${VETLIS_COMPILE_OPTIONS})
        if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY)$")
            target_link_options(${target} PRIVATE ${VETLIS_LINK_OPTIONS})
        endif()
        vetlis_target_uses_qt(${target} uses_qt)
        if(NOT uses_qt)
            set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
        endif()
    endforeach()
    get_property(folders DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(folder IN LISTS folders)
        vetlis_finish_targets(${folder})
    endforeach()
endfunction()

# The project's warnings, per compiler, attached to each of its own targets
# (never to Qt's or the system's); errors where VETLIS_WARNINGS_AS_ERRORS is on.
add_library(vetlis_warnings INTERFACE)
target_compile_options(vetlis_warnings INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:-Wall -Wextra>
    $<$<CXX_COMPILER_ID:MSVC>:/W4>
    $<$<BOOL:${VETLIS_WARNINGS_AS_ERRORS}>:$<IF:$<CXX_COMPILER_ID:MSVC>,/WX,-Werror>>)

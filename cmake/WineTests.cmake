# Tests that run under wine share one prefix inside the build folder, made by a
# first test and closed by a last one: a wine server left running keeps ctest's
# output pipe open and the run never ends.
set(VETLIS_WINE_PREFIX ${PROJECT_BINARY_DIR}/wine-prefix)
set(VETLIS_WINE_ENVIRONMENT
    "WINEPREFIX=${VETLIS_WINE_PREFIX}"
    "WINEDEBUG=-all"
    # No Mono or Gecko: the tests need neither, and the installer would ask.
    "WINEDLLOVERRIDES=mscoree,mshtml=")

find_program(VETLIS_WINEBOOT wineboot REQUIRED)
find_program(VETLIS_WINESERVER wineserver PATHS /usr/lib/wine REQUIRED)

# Wine's own sans face (Debian's fonts-wine), put into the prefix.
find_file(VETLIS_WINE_SANS tahoma.ttf PATHS /usr/share/wine/fonts NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_test(NAME wine_prefix COMMAND ${PROJECT_SOURCE_DIR}/cmake/MakeWinePrefix.sh ${VETLIS_WINEBOOT} ${VETLIS_WINE}
                                  ${VETLIS_WINESERVER} ${VETLIS_WINE_SANS})
# Nothing to stop is as good as stopped: the server may have gone on its own.
add_test(NAME wine_server_stop COMMAND sh -c "\"$0\" --kill || true" ${VETLIS_WINESERVER})
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${VETLIS_WINE_ENVIRONMENT}")
set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${VETLIS_WINE_ENVIRONMENT}")

# A wine test whose programs use Qt runs on a display of its own
# (tests/windows/OnDisplay.sh says why); the libraries without Qt need none.
if(VETLIS_WITH_QT)
    find_program(VETLIS_XVFB Xvfb REQUIRED)
    set(VETLIS_ON_DISPLAY ${PROJECT_SOURCE_DIR}/tests/windows/OnDisplay.sh)
endif()

# What each test run under wine needs. Spread into set_tests_properties, the
# environment's list must stay one value: its separators are escaped.
string(REPLACE ";" "\\;" VETLIS_WINE_ENVIRONMENT_VALUE "${VETLIS_WINE_ENVIRONMENT}")
set(VETLIS_WINE_TEST_PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${VETLIS_WINE_ENVIRONMENT_VALUE}")

# doctest, header-only from the system, for the tests of the libraries without
# Qt. The header is copied into the build, so that a cross build never searches
# the host's own include folder.
find_path(VETLIS_DOCTEST_INCLUDE doctest/doctest.h NO_CMAKE_FIND_ROOT_PATH REQUIRED)
configure_file(${VETLIS_DOCTEST_INCLUDE}/doctest/doctest.h
               ${PROJECT_BINARY_DIR}/doctest-include/doctest/doctest.h COPYONLY)
set(VETLIS_DOCTEST_INCLUDE_COPY ${PROJECT_BINARY_DIR}/doctest-include)

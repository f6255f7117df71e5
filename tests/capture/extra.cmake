pkg_check_modules(CAPTURE_TEST_PNG REQUIRED IMPORTED_TARGET libpng)
target_link_libraries(test_capture PRIVATE PkgConfig::CAPTURE_TEST_PNG)
add_dependencies(test_capture lumenfair-capture)
# The capture's hidden window has the intro's title; the intro's window tests look for that
# title, so they and these tests take the display one at a time. The whole-show fingerprint
# renders every frame of the show and needs more than the default time limit.
set(LF_EXTRA_TEST_PROPERTIES RESOURCE_LOCK intro_windows TIMEOUT 1200)
# The plan of segments is a pure function of the capture program's, tested on its own.
target_sources(test_capture PRIVATE ${CMAKE_SOURCE_DIR}/tools/lumenfair-capture/segment_plan.cpp)
target_include_directories(test_capture PRIVATE ${CMAKE_SOURCE_DIR}/tools/lumenfair-capture)

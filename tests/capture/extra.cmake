pkg_check_modules(CAPTURE_TEST_PNG REQUIRED IMPORTED_TARGET libpng)
target_link_libraries(test_capture PRIVATE PkgConfig::CAPTURE_TEST_PNG)
add_dependencies(test_capture lumenfair-capture)
# The capture's hidden window has the intro's title; the intro's window tests look for that
# title, so they and these tests take the display one at a time. The whole-show fingerprint
# renders every frame of the show and needs more than the default time limit.
set(LF_EXTRA_TEST_PROPERTIES RESOURCE_LOCK intro_windows TIMEOUT 1200)

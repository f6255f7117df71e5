find_package(X11 REQUIRED)
target_link_libraries(test_app PRIVATE X11::X11)
# The setup dialog test closes the SDL dialog with an SDL quit event.
target_link_libraries(test_app PRIVATE PkgConfig::SDL2)
add_dependencies(test_app lumenfair)
# These tests find the intro's windows by name on the one virtual display: one at a time.
set(LF_EXTRA_TEST_PROPERTIES RESOURCE_LOCK intro_windows)
# The version --version must print.
target_compile_definitions(test_app PRIVATE LF_EXPECTED_VERSION="${PROJECT_VERSION}")

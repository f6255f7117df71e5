# libjpeg-turbo encodes the test pictures and is the reference the decoder is checked against.
pkg_check_modules(LF_TEST_JPEG REQUIRED IMPORTED_TARGET libjpeg)
target_link_libraries(test_image PRIVATE PkgConfig::LF_TEST_JPEG)

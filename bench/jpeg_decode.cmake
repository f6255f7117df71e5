# The peers this benchmark compares against: libjpeg-turbo and stb_image (Debian's libstb).
pkg_check_modules(LF_BENCH_JPEG REQUIRED IMPORTED_TARGET libjpeg stb)
target_link_libraries(bench_jpeg_decode PRIVATE lf_image PkgConfig::LF_BENCH_JPEG)
# The test pictures' encoder is shared with the image tests.
target_include_directories(bench_jpeg_decode PRIVATE ${CMAKE_SOURCE_DIR}/tests)

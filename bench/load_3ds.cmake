# The 3DS load benchmark compares against assimp reading the same file.
pkg_check_modules(ASSIMP REQUIRED IMPORTED_TARGET assimp)
target_link_libraries(bench_load_3ds PRIVATE lf_import3ds PkgConfig::ASSIMP benchmark::benchmark)
target_include_directories(bench_load_3ds PRIVATE ${CMAKE_SOURCE_DIR}/tests)

# The cross-check loads the same generated files with lib3ds.
pkg_check_modules(LIB3DS QUIET IMPORTED_TARGET lib3ds)
if(LIB3DS_FOUND)
  target_link_libraries(test_import3ds PRIVATE PkgConfig::LIB3DS)
else()
  find_library(LIB3DS_LIBRARY NAMES 3ds lib3ds REQUIRED)
  target_link_libraries(test_import3ds PRIVATE ${LIB3DS_LIBRARY})
endif()

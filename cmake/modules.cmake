# The engine's modules, one static library each, in layers. A module's library sees only its own
# headers and those of the modules it links (and theirs, downwards): every module gets an include
# root of its own under the build folder holding nothing but a link to src/<module>, so
# `#include "app/window.h"` from a lower module finds no such file.
set(LF_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/module-include)

# Drops from the list variable `var` the files of the platform layers not built (*_<layer>.cpp).
function(lf_keep_platform_layer var)
  set(sources ${${var}})
  foreach(layer ${LF_PLATFORM_LAYERS})
    if(NOT layer STREQUAL LF_PLATFORM)
      list(FILTER sources EXCLUDE REGEX "_${layer}\\.cpp$")
    endif()
  endforeach()
  set(${var} ${sources} PARENT_SCOPE)
endfunction()

# lf_module(<name> [DEPS <lower modules>] [LIBS <outside libraries>] [PRIVATE_LIBS <...>]
#           [SOURCES <files>])
# Without SOURCES the library takes every src/<name>/*.cpp of the platform layer built.
function(lf_module name)
  cmake_parse_arguments(M "" "" "DEPS;LIBS;PRIVATE_LIBS;SOURCES" ${ARGN})
  if(NOT M_SOURCES)
    file(GLOB M_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
    lf_keep_platform_layer(M_SOURCES)
  endif()
  add_library(lf_${name} STATIC ${M_SOURCES})
  lf_module_include_root(lf_${name} ${name})
  foreach(dep ${M_DEPS})
    target_link_libraries(lf_${name} PUBLIC lf_${dep})
  endforeach()
  target_link_libraries(lf_${name} PUBLIC ${M_LIBS} PRIVATE ${M_PRIVATE_LIBS})
  set_property(GLOBAL APPEND PROPERTY LF_MODULES ${name})
endfunction()

# Gives `target` the include root of module `name` (created on first use).
function(lf_module_include_root target name)
  set(root ${LF_INCLUDE_ROOTS}/${name})
  if(NOT EXISTS ${root}/${name})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${name} ${root}/${name} SYMBOLIC RESULT linked)
    if(NOT linked EQUAL 0 AND CMAKE_HOST_WIN32)
      # Without the right to make symbolic links, a directory junction does the same job.
      file(TO_NATIVE_PATH ${root}/${name} link)
      file(TO_NATIVE_PATH ${CMAKE_SOURCE_DIR}/src/${name} target)
      execute_process(COMMAND cmd /c mklink /J ${link} ${target} RESULT_VARIABLE linked
                      OUTPUT_QUIET)
    endif()
    if(NOT linked EQUAL 0)
      message(FATAL_ERROR "cannot link ${root}/${name} to src/${name}: ${linked}")
    endif()
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# lf_layering_probe(<name> MODULE <module> INCLUDE <header> EXPECT <compiles|fails>)
# A test that compiles one line, `#include "<header>"`, with the include access of <module> and
# checks the outcome: the proof that the build itself refuses an upward include.
function(lf_layering_probe name)
  cmake_parse_arguments(P "" "MODULE;INCLUDE;EXPECT" "" ${ARGN})
  set(source ${CMAKE_BINARY_DIR}/layering-probes/${name}.cpp)
  file(WRITE ${source} "#include ${P_INCLUDE}\n")
  add_library(layering_probe_${name} OBJECT EXCLUDE_FROM_ALL ${source})
  target_link_libraries(layering_probe_${name} PRIVATE lf_${P_MODULE})
  add_test(NAME layering.${name}
           COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target layering_probe_${name})
  string(REGEX REPLACE "[<>\"]" "" header ${P_INCLUDE})
  string(REPLACE "." "\\." header ${header})
  if(P_EXPECT STREQUAL "fails")
    # The compiler must have stopped at the missing header, not at anything else.
    set_tests_properties(layering.${name} PROPERTIES
      PASS_REGULAR_EXPRESSION "${header}.*(No such file|not found)")
  else()
    set_tests_properties(layering.${name} PROPERTIES
      FAIL_REGULAR_EXPRESSION "${header}.*(No such file|not found)")
  endif()
  # Builds in the same folder must not run side by side.
  set_tests_properties(layering.${name} PROPERTIES RESOURCE_LOCK build_tree LABELS layering)
endfunction()

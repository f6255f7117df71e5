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

# The engine, bottom layer first; each module links only the modules below it (see
# docs/architecture.md for what each one owns). Every build (CMakeLists.txt for Linux,
# cmake/windows.cmake, cmake/web.cmake) declares it with this one call and names only what its
# platform adds from outside, per module: <MODULE>_LIBS (public) and <MODULE>_PRIVATE_LIBS, and
# SPECTRUM_LIBS for the FFT under the spectrum analysis.
function(lf_engine_modules)
  set(outside CORE_LIBS SPECTRUM_LIBS PLATFORM_LIBS PLATFORM_PRIVATE_LIBS GL_LIBS RENDER_LIBS
      IMAGE_LIBS TEXT_LIBS TEXT_PRIVATE_LIBS EFFECTS_LIBS)
  cmake_parse_arguments(E "" "" "${outside}" ${ARGN})
  if(E_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "lf_engine_modules: unknown arguments ${E_UNPARSED_ARGUMENTS}")
  endif()

  lf_module(core LIBS ${E_CORE_LIBS})

  # platform: the shared sources plus the chosen layer's *_<layer>.cpp files. The spectrum
  # analysis is a library of its own so that the media generators can use it without the rest.
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/*.cpp)
  list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/src/platform/spectrum.cpp)
  lf_keep_platform_layer(sources)
  add_library(lf_spectrum STATIC ${CMAKE_SOURCE_DIR}/src/platform/spectrum.cpp)
  lf_module_include_root(lf_spectrum platform)
  target_link_libraries(lf_spectrum PUBLIC ${E_SPECTRUM_LIBS})
  lf_module(platform SOURCES ${sources} LIBS lf_spectrum ${E_PLATFORM_LIBS}
            PRIVATE_LIBS ${E_PLATFORM_PRIVATE_LIBS})

  lf_module(gl DEPS platform LIBS ${E_GL_LIBS})
  lf_module(render DEPS core platform gl LIBS ${E_RENDER_LIBS})
  lf_module(image DEPS platform render LIBS ${E_IMAGE_LIBS})
  # FreeType's outline font (outline_font.cpp) is the sdl layer's; the others bring their own
  # (outline_font_win32.cpp asks GDI and WGL, and a page has no system fonts).
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/text/*.cpp)
  lf_keep_platform_layer(sources)
  if(NOT LF_PLATFORM STREQUAL "sdl")
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/src/text/outline_font.cpp)
  endif()
  lf_module(text DEPS platform render image SOURCES ${sources}
            LIBS ${E_TEXT_LIBS} PRIVATE_LIBS ${E_TEXT_PRIVATE_LIBS})
  lf_module(effects DEPS core LIBS ${E_EFFECTS_LIBS})
  lf_module(import3ds DEPS core)
  lf_module(scene DEPS core render image text effects)
  lf_module(runtime DEPS core platform render image scene)
  # The program's entry (main.cpp, main_<layer>.cpp) is each build's executable, not the library.
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/app/*.cpp)
  list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/src/app/main.cpp
       ${CMAKE_SOURCE_DIR}/src/app/main_${LF_PLATFORM}.cpp)
  lf_keep_platform_layer(sources)
  lf_module(app DEPS core platform render text runtime SOURCES ${sources})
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

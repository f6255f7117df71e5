# The web build, compiled with Emscripten (scripts/build-web.sh sets it up): the engine on the web
# layer (canvas and WebGL 2 through html5.h, the fixed-function layer, OpenAL on WebAudio), the
# intro as a page's .js and .wasm with its media packed beside them.
# LF_WEB_PREFIX holds libogg, libvorbis and kissfft built for wasm32.
if(NOT LF_WEB_PREFIX)
  message(FATAL_ERROR "LF_WEB_PREFIX must name the folder with the libraries built for wasm32")
endif()
# The optimisation of the other builds, so all compute the same pictures.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")

# --- libraries built from Debian's sources
add_library(lf_web_vorbis INTERFACE)
target_include_directories(lf_web_vorbis SYSTEM INTERFACE ${LF_WEB_PREFIX}/include)
target_link_libraries(lf_web_vorbis INTERFACE
  ${LF_WEB_PREFIX}/lib/libvorbisfile.a ${LF_WEB_PREFIX}/lib/libvorbis.a ${LF_WEB_PREFIX}/lib/libogg.a)
add_library(lf_web_kissfft INTERFACE)
target_include_directories(lf_web_kissfft SYSTEM INTERFACE ${LF_WEB_PREFIX}/include)
target_link_libraries(lf_web_kissfft INTERFACE ${LF_WEB_PREFIX}/lib/libkissfft-float.a)

# --- the engine: the same modules and layers as on Linux (CMakeLists.txt), on the web layer
include(${CMAKE_SOURCE_DIR}/cmake/modules.cmake)
lf_module(core)
file(GLOB LF_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/*.cpp)
list(REMOVE_ITEM LF_PLATFORM_SOURCES ${CMAKE_SOURCE_DIR}/src/platform/spectrum.cpp)
lf_keep_platform_layer(LF_PLATFORM_SOURCES)
add_library(lf_spectrum STATIC ${CMAKE_SOURCE_DIR}/src/platform/spectrum.cpp)
lf_module_include_root(lf_spectrum platform)
target_link_libraries(lf_spectrum PUBLIC lf_web_kissfft)
lf_module(platform SOURCES ${LF_PLATFORM_SOURCES} LIBS lf_spectrum openal
  PRIVATE_LIBS lf_web_vorbis)
lf_module(gl DEPS platform)
lf_module(render DEPS core platform gl)
lf_module(image DEPS platform render)
file(GLOB LF_TEXT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/text/*.cpp)
lf_keep_platform_layer(LF_TEXT_SOURCES)
# FreeType's outline font is Linux's; a page has no system fonts (outline_font_web.cpp).
list(REMOVE_ITEM LF_TEXT_SOURCES ${CMAKE_SOURCE_DIR}/src/text/outline_font.cpp)
lf_module(text DEPS platform render image SOURCES ${LF_TEXT_SOURCES})
lf_module(effects DEPS core)
lf_module(import3ds DEPS core)
lf_module(scene DEPS core render image text effects)
lf_module(runtime DEPS core platform render image scene)
file(GLOB LF_APP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/app/*.cpp)
list(REMOVE_ITEM LF_APP_SOURCES ${CMAKE_SOURCE_DIR}/src/app/main.cpp
  ${CMAKE_SOURCE_DIR}/src/app/main_web.cpp)
lf_keep_platform_layer(LF_APP_SOURCES)
lf_module(app DEPS core platform render text runtime SOURCES ${LF_APP_SOURCES})

# --- the intro: lumenfair.js and lumenfair.wasm, the media in lumenfair.data
add_executable(lumenfair src/app/main_web.cpp)
target_link_libraries(lumenfair PRIVATE lf_app)
set_target_properties(lumenfair PROPERTIES SUFFIX ".js")
# The decoded track alone is about 40 MB of memory.
target_link_options(lumenfair PRIVATE
  -sMAX_WEBGL_VERSION=2 -sMIN_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
  -sENVIRONMENT=web -sEXPORTED_RUNTIME_METHODS=ccall,cwrap -sFORCE_FILESYSTEM=1
  -sEXIT_RUNTIME=0 -lopenal
  "--preload-file=${CMAKE_SOURCE_DIR}/assets/music@/music"
  "--preload-file=${CMAKE_SOURCE_DIR}/assets/textures@/textures")

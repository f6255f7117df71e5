# cmake -DSOURCE=<tree> -DBUILD=<folder> -DOPTIONS=<-D...;...> -DMAKE=<make> -P configure_check.cmake
# Configures SOURCE into BUILD with OPTIONS and compiles each benchmark's file there (the files
# alone, not the libraries under them, which the normal build compiles anyway); BUILD is removed
# afterwards. Fails with the compiler's message when one does not compile.
file(REMOVE_RECURSE ${BUILD})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} ${OPTIONS}
  RESULT_VARIABLE configured OUTPUT_QUIET ERROR_VARIABLE said)
if(NOT configured EQUAL 0)
  file(REMOVE_RECURSE ${BUILD})
  message(FATAL_ERROR "configure with ${OPTIONS} failed:\n${said}")
endif()
file(GLOB benches ${SOURCE}/bench/*.cpp)
foreach(bench ${benches})
  get_filename_component(name ${bench} NAME)
  execute_process(COMMAND ${MAKE} -C ${BUILD} bench/${name}.o
    RESULT_VARIABLE compiled OUTPUT_VARIABLE out ERROR_VARIABLE said)
  if(NOT compiled EQUAL 0)
    file(REMOVE_RECURSE ${BUILD})
    message(FATAL_ERROR "bench/${name} does not compile when configured with ${OPTIONS}:\n${out}${said}")
  endif()
endforeach()
file(REMOVE_RECURSE ${BUILD})

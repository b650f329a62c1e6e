# Installs the build tree into a fresh prefix, then builds and runs a small
# C host against it twice: through find_package(Jovira) and through
# pkg-config.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " cmd "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${cmd}\n${out}\n${err}")
  endif()
  set(RUN_OUTPUT "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(f include/jovira.h)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "${f} was not installed")
  endif()
endforeach()

# A CMake consumer.
set(cmake_build ${WORK_DIR}/cmake-consumer)
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${cmake_build}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER}
    "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
    -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
run(${CMAKE_COMMAND} --build ${cmake_build})
run(${cmake_build}/consumer)
message(STATUS "find_package consumer: ${RUN_OUTPUT}")

# A pkg-config consumer.
find_program(PKG_CONFIG pkg-config REQUIRED)
file(GLOB_RECURSE pcfile ${prefix}/jovira.pc)
if(NOT pcfile)
  message(FATAL_ERROR "jovira.pc was not installed")
endif()
get_filename_component(pcdir ${pcfile} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pcdir})
run(${PKG_CONFIG} --cflags --libs jovira)
string(STRIP "${RUN_OUTPUT}" pcflags)
separate_arguments(pcflags UNIX_COMMAND "${pcflags}")
separate_arguments(cflags UNIX_COMMAND "${C_FLAGS} ${LINKER_FLAGS}")
set(pc_exe ${WORK_DIR}/pkgconfig-consumer)
run(${C_COMPILER} -std=c99 ${cflags} ${CONSUMER_DIR}/main.c ${pcflags} -o ${pc_exe})
run(${PKG_CONFIG} --variable=libdir jovira)
string(STRIP "${RUN_OUTPUT}" libdir)
set(ENV{LD_LIBRARY_PATH} ${libdir})
run(${pc_exe})
message(STATUS "pkg-config consumer: ${RUN_OUTPUT}")

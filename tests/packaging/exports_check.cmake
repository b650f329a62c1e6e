# Fails when the shared library exports a C++ (mangled) symbol, or lacks one
# of the environment functions of its C interface.
find_program(NM nm REQUIRED)
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]* _Z[^\n]*" mangled "${symbols}")
if(mangled)
  list(LENGTH mangled n)
  list(SUBLIST mangled 0 5 some)
  message(FATAL_ERROR "${n} C++ symbols exported, such as:\n${some}")
endif()
foreach(fn NewJoviraEnviron_hv InitJovira2_bn InitJovira_bn CloseJovira_bn GetJoviraVersion_bn)
  if(NOT symbols MATCHES " T ${fn}\n")
    message(FATAL_ERROR "${fn} is not exported")
  endif()
endforeach()

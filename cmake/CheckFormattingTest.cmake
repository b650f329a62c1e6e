# Runs CheckFormatting.cmake on small trees: it passes the library's own
# formatter and calls that only look alike, and refuses, naming file and
# line, each C library call that can cut a text inside a character.  Then
# checks the library's own tree.
set(root "${FIXTURE_DIR}/formatting_fixture")
file(REMOVE_RECURSE "${root}")

function(run_check tree expect_ok expect_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -DJOVIRA_SOURCE_DIR=${tree} -P ${CHECK_SCRIPT}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect_ok AND NOT result EQUAL 0)
    message(FATAL_ERROR "the check refused a clean tree ${tree}:\n${err}")
  endif()
  if(NOT expect_ok)
    if(result EQUAL 0)
      message(FATAL_ERROR "the check passed ${tree}, which cuts texts with the C library")
    endif()
    string(FIND "${err}" "${expect_text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the check's message does not show '${expect_text}':\n${err}")
    endif()
  endif()
endfunction()

file(WRITE "${root}/clean/src/foundation/stredit.cpp" "n = std::snprintf(small, sizeof small, spec, v);\n")
file(WRITE "${root}/clean/src/model/a.cpp"
     "Snprintf8_hv(buf, sizeof buf, \"%s\", name);\nout.printf(\"%s\", name);\n"
     "SnPrintf(buf, 9, \"%d\", k);\n// as snprintf(buf, n, ...) would\nint my_snprintf_count(int);\n")
run_check("${root}/clean" TRUE "")

foreach(bad IN ITEMS "std::snprintf(buf, 8, \"%s\", t)" "snprintf(buf, 8, \"%s\", t)" "vsnprintf(buf, 8, f, ap)"
                     "std::sprintf(buf, \"%s\", t)" "std::strncpy(buf, t, 8)" "strncat(buf, t, 3)")
  string(MAKE_C_IDENTIFIER "${bad}" dir)
  file(WRITE "${root}/${dir}/src/visual/v.cpp" "#include <cstdio>\nvoid f() {\n    x = ${bad};\n}\n")
  run_check("${root}/${dir}" FALSE "src/visual/v.cpp: x = ${bad}")
endforeach()

run_check("${SOURCE_DIR}" TRUE "")

# Runs CheckLayers.cmake on small trees: it must pass a base that includes
# only itself and fail, naming the file and line, on each kind of upward
# include (quoted, angled, through "../" and through "src/").
set(root "${FIXTURE_DIR}/layers_fixture")
file(REMOVE_RECURSE "${root}")

function(run_check tree expect_ok expect_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -DJOVIRA_SOURCE_DIR=${tree} -P ${CHECK_SCRIPT}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect_ok AND NOT result EQUAL 0)
    message(FATAL_ERROR "the check refused a clean tree ${tree}:\n${err}")
  endif()
  if(NOT expect_ok)
    if(result EQUAL 0)
      message(FATAL_ERROR "the check passed ${tree}, which includes upward")
    endif()
    string(FIND "${err}" "${expect_text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the check's message does not show '${expect_text}':\n${err}")
    endif()
  endif()
endfunction()

# A clean base: its own headers, the C interface, the standard library, an
# upper folder's name inside another word, and an upper header named in a
# comment only.
file(WRITE "${root}/clean/src/core/a.cpp"
     "#include \"core/a.h\"\n#include \"foundation/strin.h\"\n#include \"textio/stream.h\"\n"
     "#include \"jovira.h\"\n#include <vector>\n#include \"core/models/x.h\"\n"
     "// #include \"model/bnet.h\" is not needed here\n")
file(WRITE "${root}/clean/src/model/b.cpp" "#include \"core/a.h\"\n#include \"model/bnet.h\"\n")
run_check("${root}/clean" TRUE "")

set(cases
  "core/a.cpp|#include \"model/bnet.h\""
  "foundation/b.h|  #  include <equations/functions.h>"
  "textio/c.cpp|#include \"../crypto/passwordkey.h\""
  "core/sub/d.cpp|#include \"src/visual/vnhooks.h\""
  "textio/e.cpp|#include \"../../src/tables/variable.h\"")
set(i 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 file)
  list(GET parts 1 line)
  file(WRITE "${root}/bad${i}/src/${file}" "#include \"core/ok.h\"\n${line}\n")
  run_check("${root}/bad${i}" FALSE "src/${file}: ${line}")
  math(EXPR i "${i} + 1")
endforeach()

# The library's own tree passes.
run_check("${SOURCE_DIR}" TRUE "")

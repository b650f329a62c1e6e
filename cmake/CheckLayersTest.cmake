# Runs CheckLayers.cmake on small trees: it must pass a tree whose files
# include only their own layer and those below, and fail, naming the file and
# line, on each kind of upward include (quoted, angled, through "../" and
# through "src/", from the base and from the middle) and on a folder that has
# no place in the order.  Then checks the library's own tree, and that the
# README writes the same order as the build.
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

# A clean tree: the base with its own headers, the C interface, the standard
# library, an upper folder's name inside another word and an upper header
# named in a comment only; a middle layer including itself, its layer peer
# and the layers below; a header without a folder; the composition root
# including everything.
file(WRITE "${root}/clean/src/core/a.cpp"
     "#include \"core/a.h\"\n#include \"foundation/strin.h\"\n#include \"textio/stream.h\"\n"
     "#include \"jovira.h\"\n#include <vector>\n#include \"core/models/x.h\"\n"
     "// #include \"model/bnet.h\" is not needed here\n")
file(WRITE "${root}/clean/src/tables/t.cpp" "#include \"model/bnet.h\"\n#include \"crypto/key.h\"\n")
file(WRITE "${root}/clean/src/model/b.cpp" "#include \"core/a.h\"\n#include \"tables/pottable.h\"\n")
file(WRITE "${root}/clean/src/visual/v.cpp"
     "#include \"vnet.h\"\n#include \"learning/x.h\"\n#include \"../editing/undo.h\"\n")
file(WRITE "${root}/clean/src/startup.cpp" "#include \"formats/netread.h\"\n#include \"core/a.h\"\n")
run_check("${root}/clean" TRUE "")

# One upward include in an otherwise clean tree, each kind in turn.
set(cases
  "core/a.cpp|#include \"model/bnet.h\""
  "foundation/b.h|  #  include <equations/functions.h>"
  "textio/c.cpp|#include \"../crypto/passwordkey.h\""
  "core/sub/d.cpp|#include \"src/visual/vnhooks.h\""
  "textio/e.cpp|#include \"../../src/tables/variable.h\""
  "model/f.cpp|#include \"editing/undo.h\""
  "tables/g.h|#include <inference/junctree.h>"
  "editing/h.cpp|#include \"../visual/vnet.h\""
  "visual/i.cpp|#include \"testing/netreport.h\""
  "analyses/j.cpp|#include \"learning/learner.h\""
  "testing/k.cpp|#include \"src/formats/netwrite.h\"")
set(i 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 file)
  list(GET parts 1 line)
  file(WRITE "${root}/bad${i}/src/${file}" "#include \"core/ok.h\"\n${line}\n")
  run_check("${root}/bad${i}" FALSE "src/${file}: ${line}")
  math(EXPR i "${i} + 1")
endforeach()

# A folder the order does not place.
file(WRITE "${root}/unplaced/src/plugins/p.cpp" "#include \"core/a.h\"\n")
run_check("${root}/unplaced" FALSE "src/plugins")

# The library's own tree passes.
run_check("${SOURCE_DIR}" TRUE "")

# The README's section for maintainers lists the layers in the build's order:
# its numbered lines, each naming the layer's folders in backticks.
include("${SOURCE_DIR}/cmake/Layers.cmake")
file(READ "${SOURCE_DIR}/README.md" readme)
string(FIND "${readme}" "## For maintainers" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md has no section \"## For maintainers\"")
endif()
string(SUBSTRING "${readme}" ${at} -1 section)
string(REGEX MATCHALL "\n[0-9]+\\. [^\n]*" numbered "${section}")
set(written "")
foreach(entry IN LISTS numbered)
  string(REGEX MATCH "^\n[0-9]+\\. (`[a-z]+`(, `[a-z]+`)*)" head "${entry}")
  string(REGEX MATCHALL "`[a-z]+`" names "${CMAKE_MATCH_1}")
  string(REPLACE "`" "" names "${names}")
  string(REPLACE ";" " " names "${names}")
  if(names)
    list(APPEND written "${names}")
  endif()
endforeach()
if(NOT written STREQUAL JOVIRA_LAYERS)
  message(FATAL_ERROR "README.md lists the layers as\n  ${written}\nbut cmake/Layers.cmake as\n  ${JOVIRA_LAYERS}")
endif()

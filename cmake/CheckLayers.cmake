# The base of the library (runtime core, foundation, text I/O) includes
# nothing above it: the subsystems above register with it at start-up.  Run
# as `cmake -DJOVIRA_SOURCE_DIR=<tree> -P CheckLayers.cmake`; fails with the
# offending lines when a file of the base includes a header of an upper
# subsystem.
if(NOT JOVIRA_SOURCE_DIR)
  message(FATAL_ERROR "CheckLayers.cmake: set JOVIRA_SOURCE_DIR")
endif()

set(base_folders core foundation textio)
set(upper_folders tables model editing inference formats equations cases learning analyses testing
                  visual crypto)
list(JOIN upper_folders "|" upper_alternatives)

set(offences "")
foreach(folder IN LISTS base_folders)
  file(GLOB_RECURSE files LIST_DIRECTORIES false
       "${JOVIRA_SOURCE_DIR}/src/${folder}/*.h" "${JOVIRA_SOURCE_DIR}/src/${folder}/*.hpp"
       "${JOVIRA_SOURCE_DIR}/src/${folder}/*.cpp" "${JOVIRA_SOURCE_DIR}/src/${folder}/*.c"
       "${JOVIRA_SOURCE_DIR}/src/${folder}/*.inc")
  foreach(path IN LISTS files)
    file(STRINGS "${path}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      # The included name, with any leading "../" steps and "src/" dropped.
      if(line MATCHES "#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
        set(name "${CMAKE_MATCH_1}")
        string(REGEX REPLACE "^(\\./|\\.\\./)+" "" name "${name}")
        string(REGEX REPLACE "^src/" "" name "${name}")
        if(name MATCHES "^(${upper_alternatives})/")
          file(RELATIVE_PATH shown "${JOVIRA_SOURCE_DIR}" "${path}")
          string(APPEND offences "  ${shown}: ${line}\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(offences)
  message(FATAL_ERROR "The base (src/core, src/foundation, src/textio) includes headers of the subsystems "
                      "above it; declare a small interface in the base and have the upper subsystem "
                      "register with it instead:\n${offences}")
endif()

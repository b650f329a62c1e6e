# The subsystems of the library stand in layers: a file includes headers of
# its own layer and of the layers below it, never above.  A lower layer that
# needs a service of an upper one declares a small interface and the upper
# subsystem registers with it at start-up, through the composition root
# (src/startup.cpp, which stands above every layer and may include anything).
#
# Run as `cmake -DJOVIRA_SOURCE_DIR=<tree> -P CheckLayers.cmake`; fails with
# every offending line when a file includes a header of a layer above its own,
# or when a folder under src/ has no place in the order.
include("${CMAKE_CURRENT_LIST_DIR}/Layers.cmake")

if(NOT JOVIRA_SOURCE_DIR)
  message(FATAL_ERROR "CheckLayers.cmake: set JOVIRA_SOURCE_DIR")
endif()

# rank_<folder> = the folder's layer.
set(rank 0)
set(known_folders "")
foreach(layer IN LISTS JOVIRA_LAYERS)
  string(REGEX MATCHALL "[^ ]+" folders "${layer}")
  foreach(folder IN LISTS folders)
    set(rank_${folder} ${rank})
    list(APPEND known_folders ${folder})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()
list(JOIN known_folders "|" known_alternatives)

set(offences "")
set(unplaced "")
file(GLOB entries LIST_DIRECTORIES true RELATIVE "${JOVIRA_SOURCE_DIR}/src" "${JOVIRA_SOURCE_DIR}/src/*")
foreach(folder IN LISTS entries)
  if(NOT IS_DIRECTORY "${JOVIRA_SOURCE_DIR}/src/${folder}")
    continue()   # files of src/ itself are the composition root
  endif()
  if(NOT DEFINED rank_${folder})
    string(APPEND unplaced "  src/${folder}\n")
    continue()
  endif()
  set(own ${rank_${folder}})
  file(GLOB_RECURSE files LIST_DIRECTORIES false
       "${JOVIRA_SOURCE_DIR}/src/${folder}/*.h" "${JOVIRA_SOURCE_DIR}/src/${folder}/*.hpp"
       "${JOVIRA_SOURCE_DIR}/src/${folder}/*.cpp" "${JOVIRA_SOURCE_DIR}/src/${folder}/*.c"
       "${JOVIRA_SOURCE_DIR}/src/${folder}/*.inc")
  foreach(path IN LISTS files)
    file(STRINGS "${path}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      # The included name, with any leading "./" or "../" steps and "src/"
      # dropped; a name without a folder is one of the file's own folder.
      if(line MATCHES "#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
        set(name "${CMAKE_MATCH_1}")
        string(REGEX REPLACE "^(\\./|\\.\\./)+" "" name "${name}")
        string(REGEX REPLACE "^src/" "" name "${name}")
        if(name MATCHES "^(${known_alternatives})/")
          set(target "${CMAKE_MATCH_1}")
          if(rank_${target} GREATER own)
            file(RELATIVE_PATH shown "${JOVIRA_SOURCE_DIR}" "${path}")
            string(APPEND offences "  ${shown}: ${line}   (${folder} includes ${target}, a layer above it)\n")
          endif()
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

set(order "")
foreach(layer IN LISTS JOVIRA_LAYERS)
  string(APPEND order "  ${layer}\n")
endforeach()

if(unplaced)
  message(FATAL_ERROR "These folders have no place in the order of the layers; add each to JOVIRA_LAYERS "
                      "in cmake/CheckLayers.cmake and to the README's list:\n${unplaced}")
endif()
if(offences)
  message(FATAL_ERROR "These includes run up the order of the layers (lowest first):\n${order}"
                      "A file includes headers of its own layer and of those below it only: move what it "
                      "needs down to the folder whose concept it is, or declare a small interface in the "
                      "lower layer and register the upper subsystem with it in src/startup.cpp:\n${offences}")
endif()

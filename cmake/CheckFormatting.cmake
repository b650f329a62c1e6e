# Texts are formatted and cut into fixed buffers only through the library's
# own formatter (Snprintf8_hv and the functions built on it), which cuts a
# text that does not fit on a whole UTF-8 character.  The C library's
# functions cut inside a character: a call of snprintf, vsnprintf, sprintf,
# vsprintf, strncpy or strncat anywhere under src/ but in the formatter's own
# file fails the build, with every offending line.
#
# Run as `cmake -DJOVIRA_SOURCE_DIR=<tree> -P CheckFormatting.cmake`.
if(NOT JOVIRA_SOURCE_DIR)
  message(FATAL_ERROR "CheckFormatting.cmake: set JOVIRA_SOURCE_DIR")
endif()

set(formatter "src/foundation/stredit.cpp")
set(call "(^|[^A-Za-z0-9_])(std::)?(v?snprintf|v?sprintf|strncpy|strncat)[ \t]*\\(")
set(offences "")
file(GLOB_RECURSE files LIST_DIRECTORIES false
     "${JOVIRA_SOURCE_DIR}/src/*.h" "${JOVIRA_SOURCE_DIR}/src/*.hpp" "${JOVIRA_SOURCE_DIR}/src/*.cpp"
     "${JOVIRA_SOURCE_DIR}/src/*.c" "${JOVIRA_SOURCE_DIR}/src/*.inc")
foreach(path IN LISTS files)
  file(RELATIVE_PATH shown "${JOVIRA_SOURCE_DIR}" "${path}")
  if(shown STREQUAL formatter)
    continue()
  endif()
  file(STRINGS "${path}" lines REGEX "${call}")
  foreach(line IN LISTS lines)
    # A line that is only a comment names the function, it does not call it.
    if(line MATCHES "^[ \t]*//")
      continue()
    endif()
    string(STRIP "${line}" line)
    string(APPEND offences "  ${shown}: ${line}\n")
  endforeach()
endforeach()

if(offences)
  message(FATAL_ERROR "These lines format or cut text with the C library, which may end a text inside a "
                      "UTF-8 character; use Snprintf8_hv (foundation/stredit.h), which cuts on a whole "
                      "character:\n${offences}")
endif()

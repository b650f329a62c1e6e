# Tests of what a host sees: the public header compiles as plain C99, the
# shared library exports only its C interface, and an installed tree can be
# used through find_package(Jovira) and through pkg-config.
set(JOVIRA_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

find_program(JOVIRA_GCC gcc)
if(NOT JOVIRA_GCC)
  set(JOVIRA_GCC ${CMAKE_C_COMPILER})
endif()

add_test(NAME Packaging.HeaderIsC99
  COMMAND ${JOVIRA_GCC} -std=c99 -Wall -Wextra -Werror -pedantic
          -I${PROJECT_SOURCE_DIR}/include
          -c ${JOVIRA_PACKAGING_DIR}/header_check.c
          -o ${CMAKE_CURRENT_BINARY_DIR}/header_check.o)

add_test(NAME Packaging.ExportsOnlyCInterface
  COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:jovira>
          -P ${JOVIRA_PACKAGING_DIR}/exports_check.cmake)

add_test(NAME Packaging.InstallAndConsume
  COMMAND ${CMAKE_COMMAND}
          -DBUILD_DIR=${PROJECT_BINARY_DIR}
          -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/packaging_install
          -DCONSUMER_DIR=${JOVIRA_PACKAGING_DIR}/consumer
          -DC_COMPILER=${CMAKE_C_COMPILER}
          "-DC_FLAGS=${CMAKE_C_FLAGS}"
          "-DLINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}"
          -DBUILD_TYPE=${CMAKE_BUILD_TYPE}
          -P ${JOVIRA_PACKAGING_DIR}/install_check.cmake)
set_tests_properties(Packaging.InstallAndConsume PROPERTIES TIMEOUT 300)

# The example host runs the main road (build a net by calls, compile, enter a
# finding, read beliefs) and prints the beliefs it read back.
if(TARGET jovira_example)
  add_test(NAME Packaging.ExampleMainRoad COMMAND jovira_example)
  set_tests_properties(Packaging.ExampleMainRoad PROPERTIES
    PASS_REGULAR_EXPRESSION "P\\(Rain\\): no_rain=0\\.1364 rain=0\\.8636"
    FAIL_REGULAR_EXPRESSION "error [-0-9]+:")
endif()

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

# The header also compiles as C89 (without the pedantic checks: it uses
# long long and bool, which C89 compilers offer as extensions).
add_test(NAME Packaging.HeaderIsC89
  COMMAND ${JOVIRA_GCC} -std=gnu89 -Wall -Wextra -Werror
          -I${PROJECT_SOURCE_DIR}/include
          -c ${JOVIRA_PACKAGING_DIR}/header_check.c
          -o ${CMAKE_CURRENT_BINARY_DIR}/header_check89.o)

# And as C++, as a C++ host includes it.
find_program(JOVIRA_GXX g++)
if(JOVIRA_GXX)
  add_test(NAME Packaging.HeaderIsCxx
    COMMAND ${JOVIRA_GXX} -x c++ -std=c++11 -Wall -Wextra -Werror -pedantic
            -I${PROJECT_SOURCE_DIR}/include
            -c ${JOVIRA_PACKAGING_DIR}/header_check.c
            -o ${CMAKE_CURRENT_BINARY_DIR}/header_check_cxx.o)
endif()

# The header's constants, compiled as a C host sees them (without the
# library's own definitions), checked against the values the library uses.
add_library(jovira_header_values OBJECT ${JOVIRA_PACKAGING_DIR}/header_values.c)
target_include_directories(jovira_header_values PRIVATE ${PROJECT_SOURCE_DIR}/include)
set_target_properties(jovira_header_values PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(jovira_header_values PRIVATE ${JOVIRA_WARNINGS} -pedantic)
add_executable(jovira_header_values_check ${JOVIRA_PACKAGING_DIR}/header_values_check.cpp
               $<TARGET_OBJECTS:jovira_header_values>)
target_include_directories(jovira_header_values_check PRIVATE ${JOVIRA_PACKAGING_DIR})
target_link_libraries(jovira_header_values_check PRIVATE jovira_static)
target_compile_options(jovira_header_values_check PRIVATE ${JOVIRA_WARNINGS})
add_test(NAME Packaging.HeaderConstantsAreTheLibrarys COMMAND jovira_header_values_check)
set_tests_properties(Packaging.HeaderConstantsAreTheLibrarys PROPERTIES
  PASS_REGULAR_EXPRESSION "every constant of the header is the library's")

add_test(NAME Packaging.ExportsOnlyCInterface
  COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:jovira>
          -DHEADER=${PROJECT_SOURCE_DIR}/include/jovira.h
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
    PASS_REGULAR_EXPRESSION "P\\(Rain\\): no_rain=0\\.1364 rain=0\\.8636.*refused, as expected \\(error -5106\\)"
    FAIL_REGULAR_EXPRESSION "error [-0-9]+:")
endif()

# The decision example reads the sample net, solves the decision and prints
# the policy and the expected utilities (worked by hand: 77 for the net).
if(TARGET jovira_example_decision)
  add_test(NAME Packaging.ExampleDecisionNet
    COMMAND jovira_example_decision ${PROJECT_SOURCE_DIR}/examples/umbrella.dne)
  set_tests_properties(Packaging.ExampleDecisionNet PROPERTIES
    PASS_REGULAR_EXPRESSION "forecast rainy: take.*net, following the policy: 77\\.00.*take: expected utility 56\\.00"
    FAIL_REGULAR_EXPRESSION "error [-0-9]+:")
endif()

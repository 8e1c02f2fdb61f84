# Helpers shared by every target of the project.

# Warnings are errors for developers and CI (scripts/test turns QM_WERROR on), never in a user's build: a newer
# compiler's new warning must not stop anyone from getting a client.
option(QM_WERROR "Treat compiler warnings as errors" OFF)
set(QM_WARNINGS -Wall -Wextra)
if(QM_WERROR)
  list(APPEND QM_WARNINGS -Werror -Wno-error=deprecated-declarations)
endif()

# One static library per layer, made of every source under its folder. Layers link only the layers below them.
function(qm_add_layer name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;EXTRA" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${dir}/*.cpp ${dir}/*.h)
  # Each OS compiles only its own platform folder.
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "/platform/linux/")
  else()
    list(FILTER sources EXCLUDE REGEX "/platform/windows/")
  endif()
  set(has_cpp FALSE)
  foreach(s IN LISTS sources)
    if(s MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(has_cpp)
    add_library(${name} STATIC ${sources} ${ARG_EXTRA})
    target_compile_options(${name} PRIVATE ${QM_WARNINGS})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE ${sources})
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# A GoogleTest program registered with CTest as one test (fixtures start once per program).
#   qm_add_test(name SOURCES a.cpp b.cpp LIBS qm_core [NO_MAIN] [LABELS net] [ENV K=V] [TIMEOUT s])
# Without NO_MAIN the program gets tests/support/test_main.cpp (a QCoreApplication around GoogleTest).
function(qm_add_test name)
  cmake_parse_arguments(ARG "NO_MAIN" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(NOT ARG_NO_MAIN)
    list(APPEND ARG_SOURCES ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QM_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} qm_test_support GTest::gtest GTest::gmock)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${ARG_ENV}")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

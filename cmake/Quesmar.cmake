# quesmar_library(NAME [DEPS lib...] [SOURCES extra...])
# One static library per folder: every .cpp beside the calling CMakeLists (and in its
# subfolders) is a source, so adding a file needs no CMake edit.
function(quesmar_library name)
  cmake_parse_arguments(Q "" "" "DEPS;SOURCES" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(APPEND srcs ${Q_SOURCES})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${Q_DEPS} Threads::Threads)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${Q_DEPS} Threads::Threads)
  endif()
endfunction()

# quesmar_test(NAME SOURCES... [LIBS lib...] [LABELS label...] [NOTSAN gtest-filter])
# A GoogleTest executable whose cases ctest discovers one by one.  The cases matching the
# NOTSAN filter (gtest syntax: "Suite.CaseA:Suite.CaseB", wildcards allowed) get the extra
# label `notsan`: the ThreadSanitizer pass skips them (signal-driven thread removal,
# stack-size checks).
include(GoogleTest)
find_package(GTest REQUIRED)
function(quesmar_test name)
  cmake_parse_arguments(Q "" "NOTSAN" "LIBS;LABELS" ${ARGN})
  add_executable(${name} ${Q_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${Q_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  set(labels unit)
  if(Q_LABELS)
    set(labels ${Q_LABELS})
  endif()
  if(NOT Q_NOTSAN)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${labels}" TIMEOUT 300)
    return()
  endif()
  # gtest_discover_tests hands its properties through a command line that splits lists, so
  # the second label is added by a script ctest reads after the discovered cases.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${Q_NOTSAN}" PROPERTIES LABELS "${labels}"
                       TIMEOUT 300)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${Q_NOTSAN}" TEST_LIST ${name}_NOTSAN
                       PROPERTIES TIMEOUT 300)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_notsan.cmake)
  file(WRITE ${script}
       "if(${name}_NOTSAN)\n  set_tests_properties(\${${name}_NOTSAN} PROPERTIES LABELS \"${labels};notsan\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

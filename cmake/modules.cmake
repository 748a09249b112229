# tv_module(NAME DIR [DEPS...]): a static library of every .cpp under DIR.
# DEPS are the modules whose headers DIR includes: keep them in step.
# A folder without sources yet becomes an interface library, so the
# dependency graph can be declared before every module exists.
function(tv_module name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(srcs AND TV_SKIP_SOURCES)
    # Sources for the other platform (the HTTP transports).
    list(FILTER srcs EXCLUDE REGEX "${TV_SKIP_SOURCES}")
  endif()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# tv_test(NAME DIR [DEPS...]): one GoogleTest executable of every .cpp under tests/DIR.
function(tv_test name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    TV_BINARY="$<TARGET_FILE_DIR:tv>/tv"
    TV_MOCK_BINARY="${CMAKE_BINARY_DIR}/tv-mock"
    TV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(WIN32)
    # One wine start per suite rather than one per test case.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
  endif()
endfunction()

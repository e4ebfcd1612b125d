# orvane_library(NAME DEPS...)
#   Builds every *.cpp of the calling folder into the static library NAME and
#   every tests/*_test.cpp into its own test program, registered with CTest.
#   Files in tests/ that do not end in _test.cpp are helpers linked into each
#   test program of that folder.
function(orvane_library name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
  else()
    add_library(${name} INTERFACE)
  endif()
  if(srcs)
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN} Threads::Threads)
  else()
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN} Threads::Threads)
  endif()

  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  list(FILTER helpers EXCLUDE REGEX "_test\\.cpp$")
  foreach(t ${tests})
    get_filename_component(tn ${t} NAME_WE)
    set(exe ${name}_${tn})
    add_executable(${exe} ${t} ${helpers})
    target_link_libraries(${exe} PRIVATE ${name} orv_testsupport GTest::gtest GTest::gtest_main)
    target_compile_definitions(${exe} PRIVATE
      ORV_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ORV_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endforeach()
endfunction()

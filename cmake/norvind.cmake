# Helpers shared by every area of the build.

# norvind_add_test(NAME name SOURCES ... LIBS ...)
# A Qt Test executable registered with CTest, with the shared helpers of tests/support; views render
# offscreen.
function(norvind_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test norvind_test_support ${T_LIBS})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;NORVIND_SOURCE_DIR=${CMAKE_SOURCE_DIR};NORVIND_DATA_DIR=${NORVIND_DATA_DIR};ASAN_OPTIONS=detect_leaks=0")
endfunction()

# Adds every direct sub-folder of the current source folder that has a CMakeLists.txt.
macro(norvind_add_subdirs)
  file(GLOB _norvind_children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(_child ${_norvind_children})
    if(IS_DIRECTORY ${_child} AND EXISTS ${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()

# norvind_require_targets(<user> <target>...)
# Stops the configuration with a clear message when a target the user needs was not made, instead of
# leaving a part silently out of the build.
function(norvind_require_targets user)
  foreach(target ${ARGN})
    if(NOT TARGET ${target})
      message(FATAL_ERROR "${user} needs the target ${target}, which this configuration did not make.")
    endif()
  endforeach()
endfunction()

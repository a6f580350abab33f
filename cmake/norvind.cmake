# Helpers shared by every area of the build.

# norvind_add_test(NAME name SOURCES ... LIBS ... [TIMEOUT s])
# A Qt Test executable registered with CTest, with the shared helpers of tests/support; views render
# offscreen. Their caches (QML's compiled files, GStreamer's registry) stay in the build folder.
# TIMEOUT (default 300 s) only stops a test that hangs: it leaves room for the suite on a busy
# two-core machine, where a test runs several times slower than alone.
function(norvind_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test norvind_test_support norvind_test_wiring ${T_LIBS})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;NORVIND_SOURCE_DIR=${CMAKE_SOURCE_DIR};NORVIND_DATA_DIR=${NORVIND_DATA_DIR};XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/tests/cache;ASAN_OPTIONS=detect_leaks=0")
endfunction()

# norvind_require_postgres(test...)
# The tests use the private PostgreSQL cluster that the "postgres" CTest fixture starts before them and
# stops after them (tests/CMakeLists.txt). They find its connection string (libpq, without dbname) in
# the file named by NORVIND_TEST_PG_CONNINFO_FILE; tests/support/postgres_fixture.h reads it and makes
# each test a database of its own.
set(NORVIND_TEST_PG_DIR ${CMAKE_BINARY_DIR}/tests/postgres)
function(norvind_require_postgres)
  foreach(test ${ARGN})
    set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED postgres)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "NORVIND_TEST_PG_CONNINFO_FILE=${NORVIND_TEST_PG_DIR}/conninfo")
  endforeach()
endfunction()

# norvind_add_store_test(NAME name SOURCES ... LIBS ... [TIMEOUT s])
# A document store suite run on both storage engines from one executable: test "name" on the embedded
# SQLite engine, "name_postgres" on PostgreSQL (the "postgres" fixture). The suite opens its stores
# through tests/support/test_store.h, which reads the engine from NORVIND_TEST_STORE_ENGINE.
function(norvind_add_store_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  norvind_add_test(NAME ${T_NAME} SOURCES ${T_SOURCES} LIBS norvind_test_store ${T_LIBS} TIMEOUT ${T_TIMEOUT})
  add_test(NAME ${T_NAME}_postgres COMMAND ${T_NAME})
  get_test_property(${T_NAME} ENVIRONMENT environment)
  set_tests_properties(${T_NAME}_postgres PROPERTIES
    TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${environment};NORVIND_TEST_STORE_ENGINE=postgres")
  norvind_require_postgres(${T_NAME}_postgres)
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

# norvind_add_feature_module(TARGET URI Norvind.Feature [DEPENDS Norvind.Other...] [USES target...])
# The current folder as one QML module: a static library of its C++ (recursively) whose QML files
# are listed in the module. Its files sit under ":/qt-project.org/imports/<URI path>/", a folder every
# QML engine searches, and its build output under qml/<URI path> so qmllint resolves the imports.
# The app links every module and imports its static plugin (app/CMakeLists.txt). DEPENDS names the
# modules whose C++ types this module's own C++ types expose, so qmllint knows them. USES names the
# libraries its C++ uses (by default norvind_app_data: the records, the data access, the routes and
# everything below them); a feature's records sit in app/records/, part of norvind_app_data, not of
# the module. tools/check_layers.py keeps the includes one-way.
function(norvind_add_feature_module target)
  cmake_parse_arguments(M "" "URI" "DEPENDS;USES" ${ARGN})
  file(GLOB_RECURSE relative_sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(TRANSFORM relative_sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
  if(NOT M_USES)
    set(M_USES norvind_app_data)
  endif()
  file(GLOB_RECURSE qml_files CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_SOURCE_DIR}/*.qml ${CMAKE_CURRENT_SOURCE_DIR}/*.js)
  string(REPLACE "." "/" uri_path ${M_URI})
  qt_add_library(${target} STATIC)
  qt_add_qml_module(${target}
    URI ${M_URI}
    VERSION 1.0
    RESOURCE_PREFIX /qt-project.org/imports
    OUTPUT_DIRECTORY ${NORVIND_QML_DIR}/${uri_path}
    SOURCES ${sources}
    QML_FILES ${qml_files}
    DEPENDENCIES QtQuick ${M_DEPENDS})
  target_link_libraries(${target} PUBLIC ${M_USES})
  # Each QML file compiles to a generated C++ file whose cost is mostly Qt's headers: in batches
  # (CMake's unity build) a module's files cost about a sixth of the processor time they cost one by
  # one, a tenth of a cold build. The module's own C++ sources are still compiled one by one.
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  set_source_files_properties(${sources} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  # The generated type registration includes each registered header by its bare name.
  set(header_dirs "")
  foreach(file ${sources})
    if(file MATCHES "\\.h$")
      get_filename_component(dir ${file} DIRECTORY)
      list(APPEND header_dirs ${dir})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES header_dirs)
  target_include_directories(${target} PRIVATE ${header_dirs})
  set_property(GLOBAL APPEND PROPERTY NORVIND_APP_MODULES ${target})
  set_property(GLOBAL APPEND PROPERTY NORVIND_APP_MODULE_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "." "_" plugin_class ${M_URI})
  set_property(GLOBAL APPEND PROPERTY NORVIND_APP_PLUGIN_CLASSES ${plugin_class}Plugin)
endfunction()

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

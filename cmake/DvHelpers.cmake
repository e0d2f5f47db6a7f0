# Helpers shared by every folder of the tree.

set(DV_WARNINGS -Wall -Wextra)
# -Werror on request. CI does not set it: its build script fails on any warning
# the build prints instead, so that the compile commands (and the compiler
# cache's keys) stay the same as a developer's.
option(DOVREL_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
if(DOVREL_WARNINGS_AS_ERRORS)
  list(APPEND DV_WARNINGS -Werror)
endif()
# Test programs are compiled in unity batches: each batch includes several
# test sources into one unit, and GCC then takes every fixture kept in an
# anonymous namespace of a test source for a type of an included header
# (and a library's type whose part is kept in one, likewise).
set(DV_TEST_WARNINGS ${DV_WARNINGS} $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
# The libraries are compiled in such batches too.
set(DV_LIBRARY_WARNINGS ${DV_WARNINGS} $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)

# Precompiled headers: the standard library, Qt and GoogleTest headers are
# parsed once per target instead of once per source file. Three sets: plain
# C++ libraries (no Qt), Qt libraries, and test programs.
set(DV_PCH_STD <algorithm> <cstdint> <functional> <map> <memory> <mutex> <string> <vector>)
set(DV_PCH_PLAIN ${DV_PCH_STD} <json/json.h>)
set(DV_PCH_QT ${DV_PCH_STD}
  <QApplication> <QByteArray> <QDir> <QEvent> <QFile> <QFileInfo> <QHash> <QIcon> <QImage> <QJsonArray>
  <QJsonDocument> <QJsonObject> <QList> <QMap> <QObject> <QPainter> <QPixmap> <QPointer> <QString>
  <QStringList> <QTimer> <QVariant> <QVector> <QWidget>)

# dv_use_pch(TARGET KIND)
# Gives TARGET the precompiled headers of KIND (lib_plain, lib_qt, test_plain,
# test_qt). Each kind is compiled once, in a holder target of its own with the
# same flags, and every target of that kind reuses it.
function(dv_use_pch target kind)
  set(_holder dv_pch_${kind})
  if(NOT TARGET ${_holder})
    set(_src ${CMAKE_BINARY_DIR}/pch/${_holder}.cpp)
    if(kind MATCHES "^test_")
      # Test programs are executables (-fPIE): their holder is one too.
      file(CONFIGURE OUTPUT ${_src} CONTENT "int main() { return 0; }\n")
      add_executable(${_holder} ${_src})
      set_target_properties(${_holder} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/pch)
    else()
      file(CONFIGURE OUTPUT ${_src} CONTENT "namespace { [[maybe_unused]] int dvPchHolder = 0; }\n")
      add_library(${_holder} STATIC ${_src})
    endif()
    if(kind MATCHES "^test_")
      target_compile_options(${_holder} PRIVATE ${DV_TEST_WARNINGS} -O0 -fPIC)
      target_link_libraries(${_holder} PRIVATE GTest::gtest GTest::gmock)
      set(_headers <gtest/gtest.h> <gmock/gmock.h>)
    else()
      target_compile_options(${_holder} PRIVATE ${DV_WARNINGS})
      set(_headers "")
    endif()
    if(kind MATCHES "_qt$")
      target_link_libraries(${_holder} PRIVATE Qt5::Widgets JsonCpp::JsonCpp)
      if(kind MATCHES "^test_")
        # QTest's header looks at the Network module's macro: every Qt test links it.
        target_link_libraries(${_holder} PRIVATE Qt5::Test Qt5::Network)
      endif()
      list(PREPEND _headers ${DV_PCH_QT})
      if(kind MATCHES "^test_")
        list(APPEND _headers <QTest>)
      endif()
    else()
      target_link_libraries(${_holder} PRIVATE JsonCpp::JsonCpp)
      list(PREPEND _headers ${DV_PCH_PLAIN})
    endif()
    # C++ headers only for C++ sources (a folder may hold C files too).
    list(TRANSFORM _headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
    list(TRANSFORM _headers APPEND ">")
    target_precompile_headers(${_holder} PRIVATE ${_headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${_holder})
endfunction()

# dv_collect_sources(OUT DIR PATTERNS...)
# The files of DIR matching PATTERNS, in DIR itself and in every sub-folder that
# is not a target folder of its own (one with a CMakeLists.txt).
function(dv_collect_sources out dir)
  set(_globs "")
  foreach(p ${ARGN})
    list(APPEND _globs ${dir}/${p})
  endforeach()
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS ${_globs})
  file(GLOB_RECURSE _lists ${dir}/*/CMakeLists.txt)
  foreach(l ${_lists})
    get_filename_component(_sub ${l} DIRECTORY)
    list(FILTER _all EXCLUDE REGEX "^${_sub}/")
  endforeach()
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

# dv_library(NAME [QT] LIBS <deps...>)
# One static library per folder: every .cpp/.h in the folder and in its
# sub-folders by concern belongs to it (a sub-folder with a CMakeLists.txt of its
# own is another library), but for a main.cpp at its top, the entry point of
# the program built beside it.
function(dv_library name)
  cmake_parse_arguments(ARG "" "" "LIBS;EXTRA_SOURCES" ${ARGN})
  dv_collect_sources(_src ${CMAKE_CURRENT_SOURCE_DIR} *.cpp *.c *.h)
  # A program's entry point beside its library's code is the program's alone.
  list(REMOVE_ITEM _src ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
  if(NOT _src AND NOT ARG_EXTRA_SOURCES)
    # A folder that holds no code yet still gives a (empty) library.
    set(_empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${_empty} "namespace { [[maybe_unused]] int dvEmptyLibrary = 0; }\n")
    set(_src ${_empty})
  endif()
  dv_unity_sources(_units ${name} ${DV_LIBRARY_BATCH} ${_src})
  add_library(${name} STATIC ${_units} ${ARG_EXTRA_SOURCES})
  # A file added to the folder must make moc look again in an existing build.
  set_property(TARGET ${name} PROPERTY AUTOGEN_TARGET_DEPENDS ${_src})
  target_compile_options(${name} PRIVATE ${DV_LIBRARY_WARNINGS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  # A library that links Qt, or a library that does, gets the Qt headers.
  get_property(_qt_libraries GLOBAL PROPERTY DV_QT_LIBRARIES)
  set(_uses_qt FALSE)
  foreach(_lib ${ARG_LIBS})
    if(_lib MATCHES "^Qt5::" OR _lib IN_LIST _qt_libraries)
      set(_uses_qt TRUE)
    endif()
  endforeach()
  if(_uses_qt)
    set_property(GLOBAL APPEND PROPERTY DV_QT_LIBRARIES ${name})
    dv_use_pch(${name} lib_qt)
  else()
    dv_use_pch(${name} lib_plain)
  endif()
endfunction()

# dv_unity_sources(OUT TARGET BATCH_SIZE SOURCES...)
# Test files and library sources are compiled in batches (one unit per
# batch): the templates of GoogleTest, Qt and the standard library are
# instantiated, and the precompiled headers loaded, once per batch rather
# than once per file. So a name kept in a file's anonymous namespace must be
# unique within its library or test program: files of a batch share a unit.
# The
# batch files are our own rather than CMake's unity build, whose batches
# include each source by its absolute path: that path lands in the object
# (every __FILE__ of an assertion), so a checkout in another folder would miss
# the compiler cache on every test object. Ours include each file by its path
# relative to the batch file, which is the same in every checkout. OUT gets
# the batch files plus SOURCES that are no C++ files (headers, resources).
#
# The number of sources a batch holds: DV_LIBRARY_BATCH for a library's,
# DV_TEST_BATCH for a test program's.
set(DV_LIBRARY_BATCH 16 CACHE STRING "Library sources compiled as one unit")
set(DV_TEST_BATCH 16 CACHE STRING "Test sources compiled as one unit")
function(dv_unity_sources out target batch_size)
  set(_batch_size ${batch_size})
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches)
  set(_cxx "")
  set(_rest "")
  foreach(_file ${ARGN})
    if(_file MATCHES "\\.(cpp|cxx|cc)$")
      list(APPEND _cxx ${_file})
    else()
      list(APPEND _rest ${_file})
    endif()
  endforeach()
  set(_batches "")
  set(_index 0)
  set(_count 0)
  set(_content "")
  foreach(_file ${_cxx})
    file(RELATIVE_PATH _rel ${_dir} ${_file})
    string(APPEND _content "#include \"${_rel}\"\n")
    math(EXPR _count "${_count} + 1")
    if(_count EQUAL _batch_size)
      file(CONFIGURE OUTPUT ${_dir}/batch_${_index}.cpp CONTENT "${_content}" @ONLY)
      list(APPEND _batches ${_dir}/batch_${_index}.cpp)
      math(EXPR _index "${_index} + 1")
      set(_count 0)
      set(_content "")
    endif()
  endforeach()
  if(_count GREATER 0)
    file(CONFIGURE OUTPUT ${_dir}/batch_${_index}.cpp CONTENT "${_content}" @ONLY)
    list(APPEND _batches ${_dir}/batch_${_index}.cpp)
  endif()
  # moc still reads the test files themselves (a test file's own Q_OBJECT
  # classes come from its "<name>.moc"), but only the batches are compiled.
  set_source_files_properties(${_cxx} PROPERTIES HEADER_FILE_ONLY ON)
  set(${out} ${_batches} ${_cxx} ${_rest} PARENT_SCOPE)
endfunction()

# dv_gtest(NAME [QT] [X_DISPLAY] LIBS <deps...>)
# One test program per test folder. QT tests get a QApplication main and are
# discovered when ctest runs. Tests see no X display unless X_DISPLAY is given:
# parallel tests must not share one server's clipboard, focus or key grabs.
function(dv_gtest name)
  cmake_parse_arguments(ARG "QT;X_DISPLAY" "" "LIBS;EXTRA_SOURCES" ${ARGN})
  dv_collect_sources(_src ${CMAKE_CURRENT_SOURCE_DIR} *.cpp *.h)
  if(NOT _src)
    return() # no tests in this folder yet
  endif()
  dv_unity_sources(_units ${name} ${DV_TEST_BATCH} ${_src} ${ARG_EXTRA_SOURCES})
  add_executable(${name} ${_units})
  set_property(TARGET ${name} PROPERTY AUTOGEN_TARGET_DEPENDS ${_src})
  # Test code itself is compiled without optimisation: it builds much faster
  # and the code under test keeps its own flags.
  # -fPIC as Qt asks of its programs, for all of them: one precompiled header
  # then serves test programs with and without Qt.
  target_compile_options(${name} PRIVATE ${DV_TEST_WARNINGS} -O0 -fPIC)
  # Helpers shared by the tests of several sub-folders sit at the folder's top.
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE dv_testsupport_qtmain Qt5::Test Qt5::Network)
  else()
    target_link_libraries(${name} PRIVATE dv_testsupport_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} dv_testsupport GTest::gtest GTest::gmock)
  if(ARG_QT)
    dv_use_pch(${name} test_qt)
  else()
    dv_use_pch(${name} test_plain)
  endif()
  # No path of the checkout on the compile line (it would differ in every
  # clone and miss the compiler cache): tests find the source, build, program
  # and test-shot folders when they run (tests/support/TestPaths.h).
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(ARG_X_DISPLAY)
    set(_display_env "DV_TEST_KEEP_DISPLAY=1")
  else()
    set(_display_env "DV_TEST_KEEP_DISPLAY=0")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 ENVIRONMENT "${_display_env}")
endfunction()

# Adds a sub-folder only when it has been laid down already.
function(dv_add_subdirs)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# Links the listed libraries that exist so far.
function(dv_link_existing target)
  foreach(lib ${ARGN})
    if(TARGET ${lib})
      target_link_libraries(${target} PRIVATE ${lib})
    endif()
  endforeach()
endfunction()

# Compiler settings shared by every target, and the bl_package() helper that turns one
# source folder into a static library plus its unit-test program.
#
# Platform files are picked by name: foo_windows.cpp only in the Windows build,
# foo_posix.cpp only in the Linux build, foo_test.cpp only in the test program. A package's
# test support (fakes, test kits, helpers) lives in its testing/ folder and is compiled into
# its test program only.
#
# The packages are layers: each may depend only on packages defined before it (the order of
# add_subdirectory in internal/CMakeLists.txt). bl_package() refuses a dependency on a package
# that is not defined yet, and bl_check_layers() refuses any link between packages, however
# it was added, that points from a layer to a later one.

if(WIN32)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _WIN32_WINNT=0x0601)
  add_link_options(-static -static-libgcc -static-libstdc++)
  # Header-only libraries from the host's /usr/include, exposed one by one so that the
  # cross compiler never sees the host's C library headers.
  set(BL_CROSS_INCLUDE ${CMAKE_BINARY_DIR}/cross-include)
  file(MAKE_DIRECTORY ${BL_CROSS_INCLUDE})
  if(NOT EXISTS ${BL_CROSS_INCLUDE}/nlohmann)
    file(CREATE_LINK /usr/include/nlohmann ${BL_CROSS_INCLUDE}/nlohmann SYMBOLIC)
  endif()
  include_directories(SYSTEM ${BL_CROSS_INCLUDE})
  # The shipped programs are small: the Windows build is optimised for size (after the build
  # type's own -O, so this one counts), with every function and datum in a section of its own,
  # so that the programs' links (bl_small_program) drop whatever nothing uses.
  add_compile_options(-Os -ffunction-sections -fdata-sections)
endif()

add_compile_options(-Wall -Wextra -Wno-missing-field-initializers)
if(BL_SANITIZE AND NOT WIN32)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

include_directories(${CMAKE_SOURCE_DIR})

# A shipped Windows program: no console window, the wide entry point wmain, unused sections
# dropped and no symbols.
function(bl_small_program target)
  if(WIN32)
    target_link_options(${target} PRIVATE -mwindows -municode -Wl,--gc-sections -s)
  endif()
endfunction()
# Headers generated from the build's settings (the version), under the same names as sources.
set(BL_GENERATED ${CMAKE_BINARY_DIR}/generated)
include_directories(${BL_GENERATED})

# The files of `dir` matching `globs` that belong to this build: foo_windows.cpp only in the
# Windows build, foo_posix.cpp only in the Linux one; with EXCLUDE_TESTS no foo_test*.cpp.
function(bl_system_files out dir)
  cmake_parse_arguments(S "EXCLUDE_TESTS" "" "GLOBS" ${ARGN})
  set(patterns)
  foreach(g IN LISTS S_GLOBS)
    list(APPEND patterns ${dir}/${g})
  endforeach()
  file(GLOB all CONFIGURE_DEPENDS ${patterns})
  set(keep)
  foreach(f IN LISTS all)
    get_filename_component(n ${f} NAME_WE)
    if(S_EXCLUDE_TESTS AND n MATCHES "_test(_windows|_posix)?$")
      continue()
    endif()
    if(WIN32 AND n MATCHES "_posix$")
      continue()
    endif()
    if(NOT WIN32 AND n MATCHES "_windows$")
      continue()
    endif()
    list(APPEND keep ${f})
  endforeach()
  set(${out} ${keep} PARENT_SCOPE)
endfunction()

# The library's own sources of a folder (no tests, no test support).
function(bl_sources out dir)
  bl_system_files(files ${dir} GLOBS *.cpp EXCLUDE_TESTS)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# bl_package(<name> DEPS <libraries>... TESTDEPS <libraries>...)
#
# A static library from the folder's sources, linking DEPS; with BL_BUILD_TESTS, the test
# program <name>_test from the folder's *_test*.cpp and testing/*.cpp, registered as the test
# <name>. DEPS may name outside libraries freely, but of the project's packages (bl_*) only
# those defined before this one.
function(bl_package name)
  cmake_parse_arguments(P "" "" "DEPS;TESTDEPS" ${ARGN})
  get_property(layers GLOBAL PROPERTY BL_LAYERS)
  foreach(dep IN LISTS P_DEPS)
    if(dep MATCHES "^bl_" AND NOT dep IN_LIST layers)
      message(FATAL_ERROR "${name} may depend only on the layers below it (${layers}); "
                          "${dep} is not one of them. Move the code that needs it up, or the code it "
                          "needs down.")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY BL_LAYERS ${name})

  bl_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR})
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC ${P_DEPS})
  if(BL_BUILD_TESTS)
    bl_system_files(tsrcs ${CMAKE_CURRENT_SOURCE_DIR} GLOBS *_test.cpp *_test_windows.cpp *_test_posix.cpp testing/*.cpp)
    if(tsrcs)
      add_executable(${name}_test ${tsrcs})
      target_link_libraries(${name}_test PRIVATE ${name} ${P_TESTDEPS} bl_testing GTest::gmock GTest::gtest_main)
      add_test(NAME ${name} COMMAND ${name}_test)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "BL_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
    endif()
  endif()
endfunction()

# Every link between packages, checked once all are defined: a package's libraries (however
# they were added) may name only packages of earlier layers.
function(bl_check_layers)
  get_property(layers GLOBAL PROPERTY BL_LAYERS)
  set(below)
  foreach(pkg IN LISTS layers)
    get_target_property(deps ${pkg} LINK_LIBRARIES)
    get_target_property(ideps ${pkg} INTERFACE_LINK_LIBRARIES)
    foreach(dep IN LISTS deps ideps)
      if(dep MATCHES "^bl_" AND NOT dep IN_LIST below)
        message(FATAL_ERROR "${pkg} links ${dep}, which is not a layer below it (${below}). "
                            "A package may use only the packages before it.")
      endif()
    endforeach()
    list(APPEND below ${pkg})
  endforeach()
endfunction()

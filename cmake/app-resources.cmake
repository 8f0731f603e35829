# The Windows resources that both programs carry: one application manifest (run as the
# invoking user, never elevated; DPI-aware at system level; long paths; common controls 6;
# Windows 7, 8, 8.1 and 10 and later declared supported), the product icon (cmd/CMakeLists.txt)
# and a version block, with the program's own description in both. The version block's file
# version is the program's own (the project version); its product version is the release
# the build makes (BL_RELEASE_ID: the app version and the build).
#
#   bl_windows_resources(<target> IDENTITY <assembly name> DESCRIPTION <text> [NAME <program name>])
#
# NAME is the program's name as shipped, without ".exe", when the target's own output is an
# intermediate (the installer's image, shipped once its payload is appended); by default the
# target's output name.
function(bl_windows_resources target)
  cmake_parse_arguments(R "" "IDENTITY;DESCRIPTION;NAME" "" ${ARGN})
  if(NOT WIN32)
    return()
  endif()
  enable_language(RC)
  set(BL_RES_IDENTITY ${R_IDENTITY})
  set(BL_RES_DESCRIPTION ${R_DESCRIPTION})
  set(BL_RES_NAME ${R_NAME})
  if(NOT BL_RES_NAME)
    get_target_property(BL_RES_NAME ${target} OUTPUT_NAME)
  endif()
  if(NOT BL_RES_NAME)
    set(BL_RES_NAME ${target})
  endif()
  set(BL_RES_FILE ${BL_RES_NAME}.exe)
  set(BL_RES_ICON ${BL_PRODUCT_ICON})
  # The release's version as the four numbers of the binary block: the app version's leading
  # numbers (a build sequence number does not fit its 16 bits; the text form has it).
  string(REGEX MATCHALL "[0-9]+" app_numbers "${BL_APP_VERSION}")
  list(APPEND app_numbers 0 0 0)
  list(SUBLIST app_numbers 0 3 app_numbers)
  string(JOIN "," BL_RES_PRODUCT_BINARY ${app_numbers})
  set(BL_RES_PRODUCT_BINARY "${BL_RES_PRODUCT_BINARY},0")
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
  set(BL_RES_MANIFEST ${dir}/app.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/app.manifest.in ${BL_RES_MANIFEST} @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/app.rc.in ${dir}/app.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/app.rc)
  set_source_files_properties(${dir}/app.rc PROPERTIES OBJECT_DEPENDS "${BL_RES_MANIFEST};${BL_RES_ICON}")
  add_dependencies(${target} product_icon)
endfunction()

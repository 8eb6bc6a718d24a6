# k7t_add_catalog(<target> <function name> <catalog file>...)
# Compiles the catalog text files into a static library that offers
# `const CatalogTable& <function name>()`.
function(k7t_add_catalog target function)
  set(files ${ARGN})
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND k7t_catalog_gen "${function}" "${out}" ${files}
    DEPENDS k7t_catalog_gen ${files}
    COMMENT "Compiling message catalog ${target}"
    VERBATIM)
  add_library(${target} STATIC "${out}")
  target_link_libraries(${target} PUBLIC k7t_shared)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# Marks a target that uses Qt's meta-object system. When the target's sources change (a header
# added to a globbed folder), the moc step is made to run again: it does not notice a new
# header by itself in a build folder that already exists.
function(k7t_qt_target target)
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  get_target_property(sources ${target} SOURCES)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_moc_sources.txt")
  set(known "")
  if(EXISTS "${list_file}")
    file(READ "${list_file}" known)
  endif()
  if(NOT known STREQUAL "${sources}")
    file(WRITE "${list_file}" "${sources}")
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
  endif()
endfunction()

# k7t_add_settings_file(<target> <source.ini> <output file name> [DIRECTORY <build folder>])
# Writes the settings file <output file name> from the plain UTF-8 ini text <source.ini> at
# build time (k7t_mksettings) and installs it into the program folder unless one is there. The file is written
# into DIRECTORY (default: the current binary folder); give the folder of the program's
# executable there so that the program also finds it when run from the build tree.
function(k7t_add_settings_file target source output)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "DIRECTORY" "")
  if(NOT arg_DIRECTORY)
    set(arg_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  get_filename_component(src "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(out "${arg_DIRECTORY}/${output}")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${arg_DIRECTORY}"
    COMMAND k7t_mksettings "${src}" "${out}"
    DEPENDS k7t_mksettings "${src}"
    COMMENT "Writing settings file ${output}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${out}")
  # Only where the program folder holds none yet: the programs write their settings back into
  # this file, and installing again must not throw the operator's settings away.
  install(CODE "
    set(k7t_settings \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${K7T_PROGRAM_DIR}/${output}\")
    if(EXISTS \"\${k7t_settings}\")
      message(STATUS \"Keeping: \${k7t_settings}\")
    else()
      file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${K7T_PROGRAM_DIR}\" TYPE FILE FILES \"${out}\")
    endif()" COMPONENT settings)
endfunction()

# k7t_install_default_file(<file>)
# Installs <file> into the program folder unless one of that name is there: a file the operator
# edits (a communication configuration) survives the next install.
function(k7t_install_default_file file)
  get_filename_component(src "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(name "${src}" NAME)
  install(CODE "
    set(k7t_default \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${K7T_PROGRAM_DIR}/${name}\")
    if(EXISTS \"\${k7t_default}\")
      message(STATUS \"Keeping: \${k7t_default}\")
    else()
      file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${K7T_PROGRAM_DIR}\" TYPE FILE FILES \"${src}\")
    endif()" COMPONENT settings)
endfunction()

# k7t_add_icon(<target> <output file> <accent colour #rrggbb> [size])
# Paints a program icon (a report sheet in the accent colour) at build time into <output file>:
# an .ICO, or a .BMP picture (a splash screen, an about-box logo) of `size` pixels square.
function(k7t_add_icon target output colour)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND k7t_icon_gen "${output}" "${colour}" ${ARGN}
    DEPENDS k7t_icon_gen
    COMMENT "Painting icon ${output}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${output}")
endfunction()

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

# Marks a target that uses Qt's meta-object system.
function(k7t_qt_target target)
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
endfunction()

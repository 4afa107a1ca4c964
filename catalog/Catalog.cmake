# Catalog.cmake - builds the message catalog: from the one table BxMsgs.txt it
# generates the key enumeration, the built-in texts and BxMsgs.cat.
#
# Defines, for the library target and the tests:
#   BX_CATALOG_CXX          generated sources to compile into bx (none: the
#                           built-in texts come in through BxMsgsTable.inc)
#   BX_CATALOG_INCLUDE_DIR  generated headers (BxMsgKeys.h, BxMsgsTable.inc);
#                           a public build-tree include directory of bx
#   BX_CATALOG_KEYS_HEADER  the generated BxMsgKeys.h, installed beside the
#                           public headers and documented in the API reference
#   BX_CATALOG_SOURCE       the generated gencat source BxMsgs.msg, installed
#                           beside BxMsgs.cat for sites that reword texts
#   BX_CATALOG_FILE         the compiled catalog BxMsgs.cat
#   BX_CATALOG_INSTALL_DIR  where BxMsgs.cat and BxMsgs.msg are installed; hosts
#                           find the catalog by putting
#                           "<prefix>/${BX_CATALOG_INSTALL_DIR}/%N" in NLSPATH
#   bx_catalog              target that generates all of the above
#   bx_add_gencat(output source)  rule compiling a gencat source into a catalog

find_program(BX_GENCAT gencat)
if(NOT BX_GENCAT)
  message(FATAL_ERROR
    "gencat was not found. It compiles the message catalog BxMsgs.cat; on Debian "
    "it comes with the package libc-dev-bin. Install it or set BX_GENCAT to its path.")
endif()

set(BX_CATALOG_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/GenerateCatalog.cmake)
set(BX_CATALOG_TABLE ${CMAKE_CURRENT_LIST_DIR}/BxMsgs.txt)
set(BX_CATALOG_BINARY_DIR ${PROJECT_BINARY_DIR}/catalog)
set(BX_CATALOG_INCLUDE_DIR ${BX_CATALOG_BINARY_DIR}/include)
set(BX_CATALOG_FILE ${BX_CATALOG_BINARY_DIR}/BxMsgs.cat)
set(BX_CATALOG_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/bx)
set(BX_CATALOG_CXX "")

set(BX_CATALOG_KEYS_HEADER ${BX_CATALOG_INCLUDE_DIR}/BxMsgKeys.h)
set(BX_CATALOG_TEXTS ${BX_CATALOG_INCLUDE_DIR}/BxMsgsTable.inc)
set(BX_CATALOG_SOURCE ${BX_CATALOG_BINARY_DIR}/BxMsgs.msg)

function(bx_add_gencat output source)
  get_filename_component(output_dir ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${output_dir}
    # gencat merges into an existing catalog; start afresh so dropped messages go.
    COMMAND ${CMAKE_COMMAND} -E rm -f ${output}
    COMMAND ${BX_GENCAT} -o ${output} ${source}
    DEPENDS ${source}
    COMMENT "Compiling message catalog ${output}"
    VERBATIM)
endfunction()

add_custom_command(
  OUTPUT ${BX_CATALOG_KEYS_HEADER} ${BX_CATALOG_TEXTS} ${BX_CATALOG_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${BX_CATALOG_INCLUDE_DIR}
  COMMAND ${CMAKE_COMMAND}
    -DTABLE=${BX_CATALOG_TABLE}
    -DKEYS_HEADER=${BX_CATALOG_KEYS_HEADER}
    -DTEXTS=${BX_CATALOG_TEXTS}
    -DCATALOG_SOURCE=${BX_CATALOG_SOURCE}
    -P ${BX_CATALOG_GENERATOR}
  DEPENDS ${BX_CATALOG_TABLE} ${BX_CATALOG_GENERATOR}
  COMMENT "Generating the message keys, built-in texts and catalog source"
  VERBATIM)
bx_add_gencat(${BX_CATALOG_FILE} ${BX_CATALOG_SOURCE})
add_custom_target(bx_catalog
  DEPENDS ${BX_CATALOG_KEYS_HEADER} ${BX_CATALOG_TEXTS} ${BX_CATALOG_FILE})

if(BX_INSTALL)
  install(FILES ${BX_CATALOG_KEYS_HEADER} DESTINATION ${BX_INCLUDE_INSTALL_DIR} COMPONENT dev)
endif()

# DebianPackages.cmake - `cpack -G DEB` in a build tree makes three packages
# from the install components: libbx1 (runtime: libbx, libbxplatform,
# libbxweb, the compiled catalog), libbx-dev (headers, CMake package,
# pkg-config files, the catalog source) and bxpack. Each depends on what its
# shared libraries load, as dpkg-shlibdeps finds it; the libraries of libbx1
# are found in the build tree and named as libbx1 of this version.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bx)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The libbx developers")
set(CPACK_PACKAGE_CONTACT "The libbx developers <libbx@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Packaging engine that gathers a document and its dependencies into one package directory")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
if(TARGET bxpack)
  list(APPEND CPACK_COMPONENTS_ALL bxpack)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR}/tools)
set(bx_runtime_depends "libbx1 (= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libbx1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "packaging engine for authoring applications (runtime)\n libbx gathers a document and everything it references into one self-contained\n package directory and rewrites the references of the copies; libbxweb holds\n its HTML, CSS and SVG handlers.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libbx-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS ${bx_runtime_depends})
set(CPACK_DEBIAN_DEV_DESCRIPTION
  "packaging engine for authoring applications (development files)\n Headers, the CMake package (find_package(bx): bx::bx, bx::web), pkg-config\n files and the message catalog source of libbx and libbxweb.")

set(CPACK_DEBIAN_BXPACK_PACKAGE_NAME bxpack)
set(CPACK_DEBIAN_BXPACK_PACKAGE_SECTION web)
# bxpack loads libarchive itself, which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_BXPACK_PACKAGE_DEPENDS "${bx_runtime_depends}, ${BXPACK_LIBARCHIVE_PACKAGE}")
set(CPACK_DEBIAN_BXPACK_DESCRIPTION
  "packs web pages with everything they reference into one directory\n bxpack packages a web page or document set with its style sheets, images,\n scripts and linked pages into a self-contained directory, and checks the\n result.")

include(CPack)

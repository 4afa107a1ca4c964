# RunInstallTest.cmake - cmake -P script behind the install.find_package_host test.
#
# The hosts ask for no language standard and are compiled with -std=c++14 in
# front, standing for a compiler whose default is older than C++17: bx::bx and
# bx.pc must raise it, since the installed headers need C++17.
file(REMOVE_RECURSE ${PREFIX} ${HOST_BUILD_DIR})

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected
  lib/libbx.so lib/libbxplatform.so
  lib/cmake/bx/bxConfig.cmake lib/cmake/bx/bxConfigVersion.cmake lib/cmake/bx/bxTargets.cmake
  lib/pkgconfig/bx.pc
  share/bx/BxMsgs.cat share/bx/BxMsgs.msg share/doc/bx/LICENSE)
if(WITH_WEB)
  list(APPEND expected lib/libbxweb.so lib/pkgconfig/bxweb.pc)
endif()
foreach(file ${expected})
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "missing from the install: ${file}")
  endif()
endforeach()

# include/bx holds every public header, the generated key header, and nothing else.
file(GLOB public_headers RELATIVE ${SOURCE_DIR}/include ${SOURCE_DIR}/include/*.h)
file(GLOB platform_headers RELATIVE ${SOURCE_DIR}/platform ${SOURCE_DIR}/platform/*.h)
set(expected_headers ${public_headers} ${platform_headers} BxMsgKeys.h)
if(WITH_WEB)
  file(GLOB web_headers RELATIVE ${SOURCE_DIR}/tools/handlers/include ${SOURCE_DIR}/tools/handlers/include/*.h)
  list(APPEND expected_headers ${web_headers})
endif()
list(SORT expected_headers)
file(GLOB installed_headers RELATIVE ${PREFIX}/include/bx ${PREFIX}/include/bx/*)
list(SORT installed_headers)
if(NOT installed_headers STREQUAL expected_headers)
  message(FATAL_ERROR "include/bx holds:\n  ${installed_headers}\nexpected:\n  ${expected_headers}")
endif()

set(libraries bx)
if(WITH_WEB)
  list(APPEND libraries bxweb)
endif()
find_program(READELF readelf)
if(READELF)
  foreach(library ${libraries})
    execute_process(COMMAND ${READELF} -d ${PREFIX}/lib/lib${library}.so OUTPUT_VARIABLE dynamic)
    if(NOT dynamic MATCHES "SONAME[^\n]*lib${library}\\.so\\.[0-9]+")
      message(FATAL_ERROR "lib${library}.so carries no versioned SONAME:\n${dynamic}")
    endif()
  endforeach()
endif()

# libbxweb exports its public API and no internal name: every symbol it
# defines is one of the Bx classes or bx functions of its public headers.
find_program(NM nm)
if(WITH_WEB AND NM)
  execute_process(COMMAND ${NM} -D --defined-only -C ${PREFIX}/lib/libbxweb.so
    OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
  if(result)
    message(FATAL_ERROR "nm cannot read libbxweb.so: ${result}")
  endif()
  string(REPLACE "\n" ";" symbols "${symbols}")
  # The public names: the classes and functions that the public headers mark.
  file(GLOB web_headers ${SOURCE_DIR}/tools/handlers/include/*.h)
  set(public_names "")
  foreach(header ${web_headers})
    file(STRINGS ${header} marked REGEX "BXWEB_API")
    foreach(line ${marked})
      if(line MATCHES "(class|struct) BXWEB_API ([A-Za-z_0-9]+)")
        list(APPEND public_names ${CMAKE_MATCH_2})
      elseif(line MATCHES "BXWEB_API [^(]* ([A-Za-z_0-9]+)\\(")
        list(APPEND public_names ${CMAKE_MATCH_1})
      endif()
    endforeach()
  endforeach()
  list(JOIN public_names "|" public_pattern)
  foreach(line ${symbols})
    string(REGEX REPLACE "^[0-9a-f]* *[A-Za-z] " "" name "${line}")
    if(NOT name MATCHES "^(${public_pattern})(::|\\()")
      message(FATAL_ERROR "libbxweb.so exports a name that is not its public API: ${name}")
    endif()
  endforeach()
endif()

execute_process(
  COMMAND ${CTEST} --build-and-test ${HOST_SOURCE_DIR} ${HOST_BUILD_DIR}
    --build-generator "Unix Makefiles"
    --build-options -DCMAKE_PREFIX_PATH=${PREFIX} "-DCMAKE_CXX_FLAGS=-std=c++14 ${HOST_FLAGS}"
      -DBX_EXPECTED_INCLUDE_DIR=${PREFIX}/include/bx
    --test-command host
  RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "the host program failed to build or run: ${result}")
endif()

# The same host, built with nothing but what bx.pc gives (the prefix was chosen
# at install time, so this also shows that bx.pc does not name the configured one).
find_program(PKG_CONFIG NAMES pkg-config pkgconf)
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config not found: bx.pc cannot be exercised")
endif()
set(ENV{PKG_CONFIG_PATH} ${PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_LIBDIR} ${PREFIX}/lib/pkgconfig)
# The compile and link flags that pkg-config gives for module, as a list.
function(pkg_config_flags module out)
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs ${module}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
  if(result)
    message(FATAL_ERROR "pkg-config does not know ${module}: ${result}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()
pkg_config_flags(bx pc_flags)
separate_arguments(host_flags UNIX_COMMAND "${HOST_FLAGS}")
set(pc_host ${HOST_BUILD_DIR}/pc-host)
execute_process(
  COMMAND ${CXX} -std=c++14 ${host_flags} ${HOST_SOURCE_DIR}/main.cpp ${pc_flags} -o ${pc_host}
  RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "the host program failed to build with the flags of bx.pc (${pc_flags}): ${result}")
endif()
set(ENV{LD_LIBRARY_PATH} ${PREFIX}/lib)
execute_process(COMMAND ${pc_host} RESULT_VARIABLE result)
unset(ENV{LD_LIBRARY_PATH})
if(result)
  message(FATAL_ERROR "the host program built through bx.pc failed: ${result}")
endif()

# The README's quick start, built as a newcomer builds it, packages a document
# (its copying handler comes from the web library).
if(NOT WITH_WEB)
  message(STATUS "the web library is not built: the quick start and webhost are not exercised")
  return()
endif()
set(quickstart ${HOST_BUILD_DIR}/quickstart/quickstart)
set(work ${HOST_BUILD_DIR}/quickstart-run)
execute_process(
  COMMAND ${CTEST} --build-and-test ${SOURCE_DIR}/examples/quickstart ${HOST_BUILD_DIR}/quickstart
    --build-generator "Unix Makefiles"
    --build-options -DCMAKE_PREFIX_PATH=${PREFIX} "-DCMAKE_CXX_FLAGS=-std=c++14 ${HOST_FLAGS}"
  RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "examples/quickstart failed to build: ${result}")
endif()
file(MAKE_DIRECTORY ${work})
file(WRITE ${work}/index.html "<p>quick</p>\n")
function(run_quickstart package_dir nlspath)
  set(ENV{NLSPATH} ${nlspath})
  execute_process(COMMAND ${quickstart} index.html ${package_dir} WORKING_DIRECTORY ${work}
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
  if(result)
    message(FATAL_ERROR "quickstart failed (${result}):\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()
run_quickstart(pkg /nonexistent/%N)
file(READ ${work}/pkg/stage/index.html packaged)
if(NOT output MATCHES "Packaged As: +index.html" OR NOT packaged STREQUAL "<p>quick</p>\n")
  message(FATAL_ERROR "quickstart did not package index.html:\n${output}")
endif()

# The installed command finds its libraries by itself.
if(WITH_BXPACK)
  set(bxpack ${PREFIX}/bin/bxpack)
  unset(ENV{LD_LIBRARY_PATH})
  execute_process(COMMAND ${bxpack} pack -q bxpkg index.html WORKING_DIRECTORY ${work}
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
  if(result OR NOT EXISTS ${work}/bxpkg/stage/index.html)
    message(FATAL_ERROR "the installed bxpack failed (${result}):\n${output}")
  endif()
endif()

# Rewording as the README shows it: the installed catalog source with one text
# changed, compiled with gencat, found through NLSPATH ending in %N; a folder
# alone is not a template and leaves the built-in text.
file(READ ${PREFIX}/share/bx/BxMsgs.msg source)
string(REGEX REPLACE "\n47 [^\n]*" "\n47 \"Stored as: %s\\\\n\"" reworded "${source}")
if(reworded STREQUAL source)
  message(FATAL_ERROR "the installed BxMsgs.msg has no message 47 (OUTPUT_LOC)")
endif()
file(WRITE ${work}/BxMsgs.msg "${reworded}")
execute_process(COMMAND ${GENCAT} -o ${work}/BxMsgs.cat ${work}/BxMsgs.msg RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "gencat refused the installed BxMsgs.msg: ${result}")
endif()
run_quickstart(pkg-reworded ${work}/%N)
if(NOT output MATCHES "Stored as: index.html")
  message(FATAL_ERROR "the reworded catalog was not used:\n${output}")
endif()
run_quickstart(pkg-folder ${work})
if(NOT output MATCHES "Packaged As: +index.html")
  message(FATAL_ERROR "an NLSPATH without %N found a catalog:\n${output}")
endif()
set(ENV{NLSPATH} /nonexistent/%N)

# examples/webhost packages the example site to the stage bytes of bxpack's
# golden stage, built through find_package(bx) and again through bxweb.pc.
function(check_webhost program label)
  set(run ${HOST_BUILD_DIR}/webhost-run-${label})
  file(REMOVE_RECURSE ${run})
  file(COPY ${SOURCE_DIR}/examples/site DESTINATION ${run})
  execute_process(COMMAND ${program} site/index.html pkg WORKING_DIRECTORY ${run}
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
  if(result)
    message(FATAL_ERROR "webhost (${label}) failed (${result}):\n${output}")
  endif()
  set(golden ${SOURCE_DIR}/tests/tools/golden/site-stage)
  file(GLOB_RECURSE expected RELATIVE ${golden} ${golden}/*)
  file(GLOB_RECURSE packaged RELATIVE ${run}/pkg/stage ${run}/pkg/stage/*)
  list(SORT expected)
  list(SORT packaged)
  if(NOT expected STREQUAL packaged)
    message(FATAL_ERROR "webhost (${label}) packaged\n  ${packaged}\nthe golden stage holds\n  ${expected}")
  endif()
  foreach(file ${expected})
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${golden}/${file} ${run}/pkg/stage/${file}
      RESULT_VARIABLE differs)
    if(differs)
      message(FATAL_ERROR "webhost (${label}): ${file} differs from the golden stage")
    endif()
  endforeach()
endfunction()

execute_process(
  COMMAND ${CTEST} --build-and-test ${SOURCE_DIR}/examples/webhost ${HOST_BUILD_DIR}/webhost
    --build-generator "Unix Makefiles"
    --build-options -DCMAKE_PREFIX_PATH=${PREFIX} "-DCMAKE_CXX_FLAGS=${HOST_FLAGS}"
  RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "examples/webhost failed to build: ${result}")
endif()
check_webhost(${HOST_BUILD_DIR}/webhost/webhost find_package)

pkg_config_flags(bxweb web_flags)
set(pc_webhost ${HOST_BUILD_DIR}/pc-webhost)
execute_process(
  COMMAND ${CXX} ${host_flags} ${SOURCE_DIR}/examples/webhost/webhost.cpp ${web_flags} -o ${pc_webhost}
  RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "webhost failed to build with the flags of bxweb.pc (${web_flags}): ${result}")
endif()
set(ENV{LD_LIBRARY_PATH} ${PREFIX}/lib)
check_webhost(${pc_webhost} pkg-config)
unset(ENV{LD_LIBRARY_PATH})

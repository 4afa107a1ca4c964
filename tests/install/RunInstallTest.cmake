# RunInstallTest.cmake - cmake -P script behind the install.find_package_host test.
file(REMOVE_RECURSE ${PREFIX} ${HOST_BUILD_DIR})

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected
  include/bx/BxEngine.h include/bx/BxMsgs.h include/bx/BxMappingTree.h include/bx/BxPathUtil.h
  include/bx/BxPart.h include/bx/BxErrorList.h include/bx/QuorlUrl.h include/bx/JnString.h
  lib/libbx.so lib/libbxplatform.so
  lib/cmake/bx/bxConfig.cmake lib/cmake/bx/bxConfigVersion.cmake lib/cmake/bx/bxTargets.cmake
  lib/pkgconfig/bx.pc)
foreach(file ${expected})
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "missing from the install: ${file}")
  endif()
endforeach()
file(GLOB_RECURSE catalogs ${PREFIX}/*/BxMsgs.cat)
if(NOT catalogs)
  message(FATAL_ERROR "missing from the install: BxMsgs.cat")
endif()

find_program(READELF readelf)
if(READELF)
  execute_process(COMMAND ${READELF} -d ${PREFIX}/lib/libbx.so OUTPUT_VARIABLE dynamic)
  if(NOT dynamic MATCHES "SONAME[^\n]*libbx\\.so\\.[0-9]+")
    message(FATAL_ERROR "libbx.so carries no versioned SONAME:\n${dynamic}")
  endif()
endif()

execute_process(
  COMMAND ${CTEST} --build-and-test ${HOST_SOURCE_DIR} ${HOST_BUILD_DIR}
    --build-generator "Unix Makefiles"
    --build-options -DCMAKE_PREFIX_PATH=${PREFIX} "-DCMAKE_CXX_FLAGS=${HOST_FLAGS}"
    --test-command host
  RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "the host program failed to build or run: ${result}")
endif()

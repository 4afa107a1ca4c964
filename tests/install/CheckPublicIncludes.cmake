# CheckPublicIncludes.cmake - cmake -P script: bxpack is built on the public
# API of bx and bx::web alone. Its build sees only their public include
# directories; this also catches a path that reaches around them: every
# include of bxpack names one of its own files or a header of neither library,
# and never a private header of either (src/, tools/handlers/ outside include/).
cmake_minimum_required(VERSION 3.25)
file(GLOB private_headers
  ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/engine/*.h ${SOURCE_DIR}/tools/handlers/*.h)
set(private_names "")
foreach(header ${private_headers})
  get_filename_component(name ${header} NAME)
  list(APPEND private_names ${name})
endforeach()
file(GLOB own ${SOURCE_DIR}/tools/bxpack/*.cpp ${SOURCE_DIR}/tools/bxpack/*.h)
set(own_names "")
foreach(file ${own})
  get_filename_component(name ${file} NAME)
  list(APPEND own_names ${name})
endforeach()
foreach(file ${own})
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" named "${line}")
    get_filename_component(name "${named}" NAME)
    if(name IN_LIST private_names OR (named MATCHES "/" AND NOT named MATCHES "^(CLI|nlohmann|sys|linux)/"))
      message(FATAL_ERROR "${file} includes ${named}: bxpack may use only the public headers of bx and bx::web")
    endif()
    if(line MATCHES "\"" AND NOT name IN_LIST own_names)
      message(FATAL_ERROR "${file} includes \"${named}\", which is not one of bxpack's own files")
    endif()
  endforeach()
endforeach()

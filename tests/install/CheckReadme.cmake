# CheckReadme.cmake - cmake -P script: the README's quick start is the text of
# examples/quickstart/quickstart.cpp, which the install test builds and runs,
# so the code a newcomer copies is code that works.
file(READ ${SOURCE_DIR}/README.md readme)
file(READ ${SOURCE_DIR}/examples/quickstart/quickstart.cpp program)
string(FIND "${readme}" "```cpp\n// quickstart.cpp" start)
if(start EQUAL -1)
  message(FATAL_ERROR "README.md has no ```cpp block starting with // quickstart.cpp")
endif()
math(EXPR start "${start} + 7")
string(SUBSTRING "${readme}" ${start} -1 rest)
string(FIND "${rest}" "```" end)
string(SUBSTRING "${rest}" 0 ${end} block)
if(NOT block STREQUAL program)
  file(WRITE ${BLOCK_FILE} "${block}")
  message(FATAL_ERROR "README.md's quick start differs from examples/quickstart/quickstart.cpp "
    "(the README's block is in ${BLOCK_FILE}): copy the file into the README")
endif()

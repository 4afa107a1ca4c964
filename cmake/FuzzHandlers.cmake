# FuzzHandlers.cmake - which library a fuzz target of fuzz/ needs beyond bx:
# a target that includes a header of the web handlers links bxhandlers, and
# is left out (SKIP) when they are not built.
function(bx_fuzz_handlers source out)
  file(READ ${source} text)
  if(NOT text MATCHES "#include \"(BxRefScan|BxWebHandlers|PackFuzz)\\.h\"")
    set(${out} "" PARENT_SCOPE)
  elseif(TARGET bxhandlers)
    set(${out} bxhandlers PARENT_SCOPE)
  else()
    set(${out} SKIP PARENT_SCOPE)
  endif()
endfunction()

# FuzzHandlers.cmake - which library a fuzz target of fuzz/ needs beyond bx:
# a target that includes a header of the web handlers links bxhandlers, one
# that holds the HTML scan against gumbo's links the gumbo oracle, one that
# includes bxpack's Report.h links bxpack's commands; each is left out (SKIP)
# when what it needs is not built.
function(bx_fuzz_handlers source out)
  file(READ ${source} text)
  if(text MATCHES "#include \"HtmlScanDifference\\.h\"")
    set(library bxgumbooracle)
  elseif(text MATCHES "#include \"(BxRefScan|BxWebHandlers|PackFuzz|Reuse)\\.h\"")
    set(library bxhandlers)
  elseif(text MATCHES "#include \"Report\\.h\"")
    set(library bxpackcommands)
  else()
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  if(TARGET ${library})
    set(${out} ${library} PARENT_SCOPE)
  else()
    set(${out} SKIP PARENT_SCOPE)
  endif()
endfunction()

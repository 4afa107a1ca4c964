// GumboHtmlScan.h - the references of an HTML document as found in the tree
// that gumbo builds, with the handler library's reference rules: a test-only
// oracle for the tokenizer's scan. Never linked into the handler library.
#ifndef BX_GUMBO_HTML_SCAN_H
#define BX_GUMBO_HTML_SCAN_H

#include "BxRefScan.h"

#include <string_view>
#include <vector>

std::vector<BxFoundRef> gumboScanHtml(std::string_view document);

#endif

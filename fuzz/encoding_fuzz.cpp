// encoding_fuzz.cpp - libFuzzer target for documents read in their encodings.
//
// The input's first byte picks an encoding, in which the rest must read as a
// text that goes back to exactly its bytes, with offsets that map both ways
// in order. The whole input is then scanned as HTML, CSS and SVG in the
// encoding it declares: references in order and inside the bytes; with a
// plain new text for each, the copy must keep every byte outside the
// references and scan back to the new texts. The target traps on the first
// violation.
#include "BxRefScan.h"
#include "Encoding.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

void require(bool holds, const std::string& problem)
{
    if (!holds) {
        fprintf(stderr, "%s\n", problem.c_str());
        __builtin_trap();
    }
}

const char* const kLabels[] = {"utf-8",   "windows-1252", "shift_jis",  "euc-jp",    "iso-2022-jp",
                               "gb18030", "big5",         "euc-kr",     "utf-16le",  "utf-16be",
                               "koi8-u",  "windows-874",  "x-user-defined"};

void checkText(uint8_t pick, std::string_view bytes)
{
    const char* label = kLabels[pick % (sizeof kLabels / sizeof kLabels[0])];
    bxweb::SniffedEncoding sniffed;
    sniffed.encoding = bxweb::encodingForLabel(label);
    const bxweb::DocumentText text(bytes, sniffed);
    require(text.encode(text.text()) == bytes, std::string(label) + ": the text does not go back to the bytes");
    size_t previous = 0;
    for (size_t at = 0; at <= text.text().size(); ++at) {
        const size_t down = text.toBytes(at);
        const size_t up = text.toBytes(at, true);
        require(previous <= down && down <= up && up <= bytes.size(),
                std::string(label) + ": text offset " + std::to_string(at) + " maps out of order");
        require(text.toText(down) <= at && at <= text.toText(up, true),
                std::string(label) + ": text offset " + std::to_string(at) + " does not map back");
        previous = down;
    }
    require(text.toBytes(text.text().size()) == bytes.size(), std::string(label) + ": the text ends early");
}

// The bytes of document outside refs, in order.
std::vector<std::string_view> gaps(std::string_view document, const std::vector<BxFoundRef>& refs)
{
    std::vector<std::string_view> out;
    size_t at = 0;
    for (const BxFoundRef& ref : refs) {
        out.push_back(document.substr(at, ref.begin - at));
        at = ref.end;
    }
    out.push_back(document.substr(at));
    return out;
}

void checkScan(BxRefFormat format, std::string_view document)
{
    BxRefEncoding encoding;
    const std::vector<BxFoundRef> refs = BxRefScan::scanDocument(format, document, &encoding);
    size_t previousEnd = 0;
    for (size_t i = 0; i < refs.size(); ++i) {
        const BxFoundRef& ref = refs[i];
        const std::string at = encoding.name + " reference " + std::to_string(i) + ": ";
        require(previousEnd <= ref.begin && ref.begin <= ref.end && ref.end <= document.size(),
                at + "out of order or outside the document");
        const bool unquoted = ref.attributeQuote == 0
                              && (ref.container == BxRefContainer::HTML_ATTRIBUTE
                                  || ref.container == BxRefContainer::XML_ATTRIBUTE);
        require(!unquoted || (ref.valueBegin <= ref.begin && ref.end <= ref.valueEnd && ref.valueEnd <= document.size()),
                at + "not inside its attribute value");
        previousEnd = ref.end;
    }

    const std::string copy = BxRefScan::rewriteDocument(format, document, refs, [](size_t i, std::string& url) {
        url = "R" + std::to_string(i);
        return true;
    });
    BxRefEncoding copyEncoding;
    const std::vector<BxFoundRef> again = BxRefScan::scanDocument(format, copy, &copyEncoding);
    if (copyEncoding.name != encoding.name)
        return;  // shorter texts brought a declaration into the first bytes, or longer ones out of them
    require(again.size() == refs.size(), encoding.name + ": the copy has " + std::to_string(again.size())
                                             + " references, not " + std::to_string(refs.size()));
    for (size_t i = 0; i < again.size(); ++i) {
        require(again[i].url == "R" + std::to_string(i) && again[i].flags == refs[i].flags
                    && again[i].role == refs[i].role,
                encoding.name + ": reference " + std::to_string(i) + " reads back as " + again[i].url);
    }
    require(gaps(copy, again) == gaps(document, refs), encoding.name + ": bytes outside the references changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    checkText(data[0], document.substr(1));
    for (BxRefFormat format : {BxRefFormat::HTML, BxRefFormat::CSS, BxRefFormat::SVG})
        checkScan(format, document);
    return 0;
}

// PackFuzz.h - what the html_pack and css_pack fuzz targets share: a small
// site on disk around the fuzzed document, one packaging run of it through an
// engine with the web handlers (in the order a host makes its calls), and the
// check that the packaged copy differs from the document only in its
// reference texts.
//
// The site, made once per process in a temporary directory:
//   site/<document>     the fuzzed input, written again for each input
//   site/a.png, site/space here.png, site/sub/d.png, site/sub/a.png
//                       images (two named a.png: the flat stage renames one)
//   site/b.css          a style sheet referring to sub/d.png
//   site/c.html         a page referring back to the site's documents
//   site/sub/e.svg      an SVG image referring to ../a.png
//   pkg/                the package directory, made anew for each input
// Nothing of the engine writes into site/, so only the document changes.
//
// A document may name any file of the machine (a large library, a folder of
// manuals to crawl), which would make a run take long without telling
// anything about the handlers: when discovery reaches a local file outside
// the temporary directory, the input is not packaged.
#ifndef BX_PACK_FUZZ_H
#define BX_PACK_FUZZ_H

#include "BxRefScan.h"
#include "BxWebHandlers.h"
#include "Encoding.h"
#include "ScanInternal.h"  // decoding a srcdoc value

#include <BxEngine.h>
#include <BxErrorList.h>
#include <BxLocalPart.h>
#include <BxLocalRealPart.h>
#include <BxPart.h>
#include <QuorlUrl.h>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace packfuzz {

// Inputs past this size are skipped: each run has to stay short.
const size_t kMaxInput = 64 << 10;

inline void fail(const std::string& problem)
{
    fprintf(stderr, "%s\n", problem.c_str());
    __builtin_trap();
}

inline void require(bool holds, const std::string& problem)
{
    if (!holds)
        fail(problem);
}

inline int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path);
}

// Removes path and everything under it, without following links.
inline void removeTree(const std::string& path)
{
    if (access(path.c_str(), F_OK) == 0)
        require(nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS) == 0, "cannot remove " + path);
}

inline void writeFile(const std::string& path, std::string_view bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    require(static_cast<bool>(file), "cannot write " + path);
}

inline std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    require(static_cast<bool>(file), "cannot read " + path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

class Site {
public:
    Site()
    {
        char pattern[] = "/tmp/bxpackfuzz.XXXXXX";
        require(mkdtemp(pattern) != nullptr, "cannot make a temporary directory");
        // The engine names files by their real paths.
        char* real = realpath(pattern, nullptr);
        require(real != nullptr, "cannot resolve the temporary directory");
        top_ = real;
        free(real);
        site_ = top_ + "/site";
        pkg_ = top_ + "/pkg";
        for (const char* dir : {"", "/sub"})
            require(mkdir((site_ + dir).c_str(), 0755) == 0, "cannot make " + site_ + dir);
        const struct {
            const char* name;
            const char* bytes;
        } files[] = {
            {"a.png", "a.png"},
            {"space here.png", "space"},
            {"sub/d.png", "d.png"},
            {"sub/a.png", "another a.png"},
            {"b.css", "body { background: url(sub/d.png) }\n"},
            {"c.html", "<a href=\"index.html\">home</a> <link rel=stylesheet href=style.css>\n"
                       "<img src=\"sub/d.png\"> <img src=\"sub/e.svg\">\n"},
            {"sub/e.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                          "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><image xlink:href=\"../a.png\"/></svg>\n"},
        };
        for (const auto& file : files)
            writeFile(site_ + "/" + file.name, file.bytes);
    }

    // The fuzzer ends the process with exit(), which runs this.
    ~Site() { removeTree(top_); }

    const std::string& top() const { return top_; }
    const std::string& site() const { return site_; }
    const std::string& pkg() const { return pkg_; }

private:
    Site(const Site&) = delete;
    Site& operator=(const Site&) = delete;

    std::string top_;
    std::string site_;
    std::string pkg_;
};

inline Site& site()
{
    static Site made;
    return made;
}

// True when every local file that discovery reached lies in the temporary
// directory.
inline bool staysInside(const BxEngine& engine, const std::string& top)
{
    Vector<BxPart> parts;
    engine.collectAllParts(parts);
    for (int i = 0; i < parts.getLength(); ++i) {
        if (!parts[i]->getTypeId().isDerivedFrom(BxLocalRealPart::getClassTypeId()))
            continue;
        const std::string path = BxLocalPart::getFilePath(parts[i]->getUrl()).getString();
        if (path.compare(0, top.size() + 1, top + "/") != 0)
            return false;
    }
    return true;
}

// The bytes between the references of document, in order: one more than the
// references. A value in quotes[i] (not 0) is the quote that the handler has
// put around the unquoted attribute value holding reference i, which goes
// into these bytes at the value's two ends (once for the references sharing
// that value); inside the value, that quote stands as escapes[i].
inline std::vector<std::string> between(std::string_view document, const std::vector<BxFoundRef>& refs,
                                        const std::vector<char>& quotes, const std::vector<std::string>& escapes)
{
    auto sameValue = [&](size_t i, size_t j) {
        return quotes[i] && quotes[j] && refs[i].valueBegin == refs[j].valueBegin;
    };
    std::vector<std::string> gaps;
    size_t at = 0;
    size_t closeAt = std::string::npos;  // where the last value's closing quote goes
    char quote = 0;                      // of the value the bytes are in, if any
    std::string escape;                  // and how that quote stands inside it
    for (size_t i = 0; i <= refs.size(); ++i) {
        const size_t end = i < refs.size() ? refs[i].begin : document.size();
        const bool opens = i < refs.size() && quotes[i] && (i == 0 || !sameValue(i - 1, i));
        if (opens)
            require(refs[i].valueBegin >= at && refs[i].valueBegin <= end,
                    "reference " + std::to_string(i) + ": its attribute value reaches past a neighbouring reference");
        if (closeAt != std::string::npos)
            require(closeAt >= at && closeAt <= end,
                    "reference " + std::to_string(i - 1) + ": its attribute value reaches past a neighbouring reference");
        std::string gap;
        for (size_t p = at;; ++p) {
            if (p == closeAt) {
                gap += quote;
                quote = 0;
                closeAt = std::string::npos;
            }
            if (opens && p == refs[i].valueBegin) {
                quote = quotes[i];
                escape = escapes[i];
                gap += quote;
            }
            if (p == end)
                break;
            if (quote && document[p] == quote)
                gap += escape;
            else
                gap += document[p];
        }
        if (i < refs.size() && quotes[i] && (i + 1 == refs.size() || !sameValue(i, i + 1)))
            closeAt = refs[i].valueEnd;
        gaps.push_back(gap);
        if (i < refs.size())
            at = refs[i].end;
    }
    return gaps;
}

inline bool isAttribute(BxRefContainer container)
{
    return container == BxRefContainer::HTML_ATTRIBUTE || container == BxRefContainer::XML_ATTRIBUTE;
}

// Whether the unquoted attribute value holding reference i holds c once the
// copy's URL texts are in place. A new text holds a single quote where its
// URL does, and never a double one (which is percent-encoded).
inline bool valueHolds(std::string_view document, const std::vector<BxFoundRef>& before,
                       const std::vector<BxFoundRef>& after, size_t i, char c)
{
    const BxFoundRef& ref = before[i];
    size_t k = i;
    while (k > 0 && before[k - 1].valueBegin == ref.valueBegin && before[k - 1].attributeQuote == 0
           && isAttribute(before[k - 1].container))
        --k;
    size_t at = ref.valueBegin;
    for (; k < before.size() && before[k].begin < ref.valueEnd; ++k) {
        const bool replaced = after[k].url != before[k].url;
        const std::string_view text = replaced ? std::string_view(after[k].url)
                                               : document.substr(before[k].begin, before[k].end - before[k].begin);
        if (document.substr(at, before[k].begin - at).find(c) != std::string_view::npos
            || ((!replaced || c == '\'') && text.find(c) != std::string_view::npos))
            return true;
        at = before[k].end;
    }
    return document.substr(at, ref.valueEnd - at).find(c) != std::string_view::npos;
}

// The references of a document as scanDocument finds them, at offsets of
// the text the scanners read, which goes back to its bytes exactly.
inline std::vector<BxFoundRef> inText(const bxweb::DocumentText& text, std::vector<BxFoundRef> refs)
{
    for (BxFoundRef& ref : refs)
        text.moveToText(ref);
    return refs;
}

// The references of a document with those of each srcdoc document taken
// together, as one spanning the attribute's quoted value.
inline std::vector<BxFoundRef> srcdocsAsOne(const std::vector<BxFoundRef>& refs)
{
    std::vector<BxFoundRef> out;
    for (const BxFoundRef& ref : refs) {
        if (!ref.srcdoc) {
            out.push_back(ref);
            continue;
        }
        if (!out.empty() && out.back().srcdoc && out.back().srcdoc->valueBegin == ref.srcdoc->valueBegin)
            continue;
        BxFoundRef value = ref;
        value.begin = ref.srcdoc->valueBegin;
        value.end = ref.srcdoc->valueEnd;
        value.container = BxRefContainer::HTML_ATTRIBUTE;
        value.attributeQuote = ref.srcdoc->quote;
        out.push_back(value);
    }
    return out;
}

// The copy must scan to as many references as the document, each of the same
// role and flags, and hold the same text around them: the text of the
// document outside its references, with quotes added around an unquoted
// attribute value where the copy quotes it. The value gets double quotes, or
// single ones when it holds double ones; only a value holding both has the
// quote escaped. The document of a srcdoc is checked the same way, as a
// document of its own. scanned and copyScanned: the references at offsets of
// the texts.
inline void checkText(std::string_view document, std::string_view copy, const std::vector<BxFoundRef>& scanned,
                      const std::vector<BxFoundRef>& copyScanned)
{
    require(copyScanned.size() == scanned.size(), "the packaged copy has " + std::to_string(copyScanned.size())
                                                       + " references, the document " + std::to_string(scanned.size()));
    for (size_t i = 0; i < scanned.size(); ++i)
        require(copyScanned[i].role == scanned[i].role && copyScanned[i].flags == scanned[i].flags,
                "reference " + std::to_string(i) + " (\"" + scanned[i].url + "\" became \"" + copyScanned[i].url
                    + "\"): its role or flags changed");
    const std::vector<BxFoundRef> before = srcdocsAsOne(scanned);
    const std::vector<BxFoundRef> after = srcdocsAsOne(copyScanned);
    require(after.size() == before.size(), "the packaged copy has its srcdoc references elsewhere");
    std::vector<char> quotes(before.size(), 0);
    std::vector<std::string> escapes(before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        const std::string at = "reference " + std::to_string(i) + " (\"" + before[i].url + "\" became \""
                               + after[i].url + "\"): ";
        require(!before[i].srcdoc == !after[i].srcdoc, at + "it left or entered a srcdoc");
        if (before[i].srcdoc) {
            const std::string_view value = document.substr(before[i].begin, before[i].end - before[i].begin);
            const std::string_view valueCopy = copy.substr(after[i].begin, after[i].end - after[i].begin);
            // A text already: it has no encoding of its own.
            const std::string inner = bxscan::decodeHtml(value, 0, true, false).text();
            const std::string innerCopy = bxscan::decodeHtml(valueCopy, 0, true, false).text();
            checkText(inner, innerCopy, BxRefScan::scanHtml(inner), BxRefScan::scanHtml(innerCopy));
            continue;
        }
        if (!isAttribute(before[i].container) || before[i].attributeQuote != 0 || after[i].attributeQuote == 0)
            continue;
        const char quote = after[i].attributeQuote;
        const bool holdsDouble = valueHolds(document, before, after, i, '"');
        const bool holdsBoth = holdsDouble && valueHolds(document, before, after, i, '\'');
        require(quote == (holdsDouble && !holdsBoth ? '\'' : '"'), at + "its value got the wrong quotes");
        quotes[i] = quote;
        escapes[i] = holdsBoth ? "&quot;" : std::string(1, quote);
    }
    const std::vector<std::string> expected = between(document, before, quotes, escapes);
    const std::vector<std::string> found =
        between(copy, after, std::vector<char>(after.size(), 0), std::vector<std::string>(after.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        if (found[i] != expected[i])
            fail("the bytes before " + (i < before.size() ? "reference " + std::to_string(i) : "the end")
                 + " changed in the packaged copy: \"" + found[i] + "\", not \"" + expected[i] + "\"");
    }
}

// checkText of a document and its copy as bytes: both are read in the
// document's encoding and compared as the texts the scanners read (equal
// texts are equal bytes); a copy whose new texts moved a declaration of
// another encoding into its first bytes (or out of them) is not compared.
inline void checkCopy(std::string_view documentBytes, std::string_view copyBytes, BxRefFormat format)
{
    BxRefEncoding encoding, copyEncoding;
    const std::vector<BxFoundRef> scanned = BxRefScan::scanDocument(format, documentBytes, &encoding);
    const std::vector<BxFoundRef> copyScanned = BxRefScan::scanDocument(format, copyBytes, &copyEncoding);
    if (copyEncoding.name != encoding.name)
        return;
    const bxweb::DocumentText documentText(documentBytes, bxweb::sniffEncoding(format, documentBytes));
    const bxweb::DocumentText copyText(copyBytes, bxweb::sniffEncoding(format, copyBytes));
    checkText(documentText.text(), copyText.text(), inText(documentText, scanned), inText(copyText, copyScanned));
}

// Writes the input as site/<documentName>, packages it as the root into a new
// package directory and checks its packaged copy.
inline void packAndCheck(const uint8_t* data, size_t size, const char* documentName, BxRefFormat format)
{
    if (size > kMaxInput)
        return;
    const Site& files = site();
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    const std::string documentPath = files.site() + "/" + documentName;
    writeFile(documentPath, document);
    removeTree(files.pkg());

    BxErrorList setup;
    require(BxEngine::createPkgDir(files.pkg().c_str(), setup) && !setup.anyFatal(),
            "cannot make the package directory:\n" + std::string(setup.toString().getString()));

    BxWebOptions options;
    options.threads = 1;
    BxWebContext context(options);  // outlives the engine, which calls into it
    std::unique_ptr<BxEngine> engine(
        BxEngine::create(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    require(engine->setPkgDir(files.pkg().c_str(), BxEngine::DISCARD_SCRATCH, setup) && engine->prep(setup)
                && !setup.anyFatal(),
            "cannot open the package directory:\n" + std::string(setup.toString().getString()));

    const std::unique_ptr<QuorlUrl> url(BxLocalPart::makeFileUrl(documentPath.c_str()));
    BxPart* root = engine->getPart(url.get());
    require(root && root->getTypeId().isDerivedFrom(BxLocalRealPart::getClassTypeId()),
            "the document is no local part");
    engine->addRoot(root);
    require(bxRegisterWebHandlers(*engine, context), "cannot register the handlers");

    // One list per pass, as a host keeps them: an error of one pass (a
    // reference to a file of no known type is FATAL for the engine) does not
    // stop the next.
    BxErrorList discovery;
    engine->discover(discovery, nullptr, nullptr, 0);
    if (!staysInside(*engine, files.top()))
        return;
    BxErrorList naming;
    engine->checkMappings(naming);
    engine->setOutputLocations(naming);
    BxErrorList packaging;
    engine->package(packaging, nullptr, nullptr, 0);
    require(engine->getState() == BxEngine::PACKAGED && root->getState() == BxPart::PACKAGED,
            "the document was not packaged:\n" + std::string(packaging.toString().getString()));

    const std::unique_ptr<QuorlUrl> output(engine->getOutputAt(root));
    const std::string copy = readFile(BxLocalPart::getFilePath(output.get()).getString());
    checkCopy(document, copy, format);
}

}  // namespace packfuzz

#endif

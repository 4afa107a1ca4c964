// url_fuzz.cpp - libFuzzer target for QuorlUrl parsing, assembly and resolution.
//
// The input is a reference and a base text, split at the first NUL or
// newline. Every URL built from them must reparse from its text into the same
// components, rebuild from its components into the same text, and copy into
// an equal URL; the target traps on the first violation.
#include "QuorlUrl.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

void require(bool holds)
{
    if (!holds)
        __builtin_trap();
}

bool sameComponent(const char* a, const char* b)
{
    if (!a || !b)
        return a == b;
    return std::strcmp(a, b) == 0;
}

bool sameComponents(const QuorlUrl& a, const QuorlUrl& b)
{
    return sameComponent(a.scheme, b.scheme) && sameComponent(a.netloc, b.netloc) &&
           sameComponent(a.path, b.path) && sameComponent(a.params, b.params) &&
           sameComponent(a.query, b.query) && sameComponent(a.fragment, b.fragment);
}

// What holds for every URL that parsing or resolution produces.
void checkRoundTrips(const QuorlUrl& url)
{
    require(url.text != nullptr);
    QuorlUrl reparsed(url.text);
    require(reparsed == url && sameComponents(reparsed, url));

    QuorlUrl rebuilt(url.scheme, url.netloc, url.path, url.params, url.query, url.fragment);
    require(std::strcmp(rebuilt.text, url.text) == 0 && rebuilt == url);

    QuorlUrl copy(url);
    require(copy == url && sameComponents(copy, url) && copy.text != url.text);
}

// Any texts go into the component constructor: each reads back unchanged,
// and the assembled text is stable when parsed again.
void checkBuiltFrom(const std::string& first, const std::string& second)
{
    const char* a = first.c_str();
    const char* b = second.c_str();
    QuorlUrl built(a, b, a, b, a, b);
    require(std::strcmp(built.scheme, a) == 0 && std::strcmp(built.netloc, b) == 0 &&
            std::strcmp(built.path, a) == 0 && std::strcmp(built.params, b) == 0 &&
            std::strcmp(built.query, a) == 0 && std::strcmp(built.fragment, b) == 0);
    QuorlUrl reparsed(built.text);
    require(reparsed == built);
    checkRoundTrips(reparsed);

    QuorlUrl sparse(nullptr, nullptr, a, nullptr, b, nullptr);
    require(sparse.scheme == nullptr && std::strcmp(sparse.path, a) == 0 &&
            std::strcmp(sparse.query, b) == 0);
    require(QuorlUrl(sparse.text) == sparse);

    QuorlUrl resolved(a, &built);
    checkRoundTrips(resolved);
}

// Whatever the texts, every component of a built URL lands in its own place
// when the assembled text is parsed; only the texts may change (escapes,
// prefixes), and the fragment not even that. Each bit of mask makes one
// component present.
void checkPlacement(const std::string& first, const std::string& second, unsigned mask)
{
    const char* given[6] = {"s", second.c_str(), first.c_str(), second.c_str(), first.c_str(),
                            second.c_str()};
    for (unsigned i = 0; i < 6; ++i) {
        if (!(mask & (1u << i)))
            given[i] = nullptr;
    }
    QuorlUrl built(given[0], given[1], given[2], given[3], given[4], given[5]);
    QuorlUrl reparsed(built.text);
    const char* placed[6] = {reparsed.scheme, reparsed.netloc, reparsed.path,
                             reparsed.params, reparsed.query, reparsed.fragment};
    for (unsigned i = 0; i < 6; ++i) {
        if (i != 2)
            require((given[i] != nullptr) == (placed[i] != nullptr));
    }
    require(sameComponent(reparsed.scheme, given[0]) && sameComponent(reparsed.fragment, given[5]));
    if (given[2] && *given[2])
        require(reparsed.path != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input = size ? std::string(reinterpret_cast<const char*>(data), size) : "";
    size_t cut = input.find_first_of(std::string("\0\n", 2));
    // c_str() below ends each text at any further NUL.
    std::string referenceText = input.substr(0, cut);
    std::string baseText = cut == std::string::npos ? "" : input.substr(cut + 1);

    QuorlUrl reference(referenceText.c_str());
    QuorlUrl base(baseText.c_str());
    require(std::strcmp(reference.text, referenceText.c_str()) == 0);
    require(std::strcmp(base.text, baseText.c_str()) == 0);
    checkRoundTrips(reference);
    checkRoundTrips(base);

    QuorlUrl resolved(referenceText.c_str(), &base);
    checkRoundTrips(resolved);
    require(QuorlUrl(referenceText.c_str(), static_cast<const QuorlUrl*>(nullptr)) == reference);

    checkBuiltFrom(referenceText, baseText);
    for (unsigned mask = 0; mask < 64; ++mask)
        checkPlacement(referenceText, baseText, mask);
    return 0;
}

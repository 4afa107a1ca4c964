// RefResolver.cpp - the base element, bare fragments and ";" in the
// references of a web document.
#include "BxRefResolver.h"

#include <BxPart.h>

BxRefResolver::BxRefResolver(const QuorlUrl& document, const std::vector<BxFoundRef>& refs) : document_(document)
{
    for (const BxFoundRef& ref : refs) {
        if (ref.role != BxRefRole::BASE)
            continue;
        std::unique_ptr<QuorlUrl> candidate(new QuorlUrl(ref.url.c_str(), &document));
        if (candidate->scheme && !BxPart::isImmediateDataUrl(candidate.get())
            && ref.url.find('\0') == std::string::npos)
            base_ = std::move(candidate);
        break;
    }
}

BxRefResolver::~BxRefResolver() = default;

bool BxRefResolver::isSelf(const BxFoundRef& ref) const
{
    return ref.url[0] == '#' && !(base_ && ref.role == BxRefRole::HYPERLINK);
}

std::string BxRefResolver::localText(const std::string& written)
{
    const size_t end = written.find_first_of("?#");
    if (written.find(';') >= end)
        return written;
    std::string out;
    for (size_t i = 0; i < written.size(); ++i) {
        if (written[i] == '?' || written[i] == '#')
            return out + written.substr(i);
        if (written[i] == ';')
            out += "%3B";
        else
            out += written[i];
    }
    return out;
}

QuorlUrl BxRefResolver::resolveLocal(const std::string& written) const
{
    return QuorlUrl(localText(written).c_str(), &getBase());
}

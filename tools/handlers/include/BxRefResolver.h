/// @file
/// BxRefResolver.h - what the references of a web document resolve to, as
/// the handlers take them: in discovery, in packaging, and for a host that
/// checks a package against them.
#ifndef BX_REF_RESOLVER_H
#define BX_REF_RESOLVER_H

#include "BxRefScan.h"
#include "BxWebExport.h"

#include <QuorlUrl.h>

#include <memory>
#include <string>
#include <vector>

/// The resolution of one document's references. The first `<base href>`
/// applies to every reference of the document, also to those written before
/// it, when it is one the handlers can use: an absolute URL, not a data: one,
/// holding no NUL. Any other base element is ignored, and the references
/// resolve against the document itself.
class BXWEB_API BxRefResolver {
public:
    /// For a document reached at document (BxPart::getReachedUrl; it must
    /// outlive the resolver) and its references refs, as a scan gives them.
    BxRefResolver(const QuorlUrl& document, const std::vector<BxFoundRef>& refs);
    ~BxRefResolver();

    /// Whether a base element is in effect.
    bool hasBase() const { return base_ != nullptr; }
    /// What the references resolve against: the base, or the document.
    const QuorlUrl& getBase() const { return base_ ? *base_ : document_; }

    /// Whether ref stands for the document itself, and so names no other
    /// file: a bare fragment ("#top"). Under a base element a link's bare
    /// fragment resolves against the base like any other URL; an SVG paint
    /// or marker named by one is the document's own whatever the base.
    bool isSelf(const BxFoundRef& ref) const;

    /// A reference's URL text as browsers read it: in a URL of a special
    /// scheme (file, http, https, ws, wss, ftp), written with one or resolving
    /// against a base of one, each backslash before the query or fragment is a
    /// slash.
    std::string asBrowsersRead(const std::string& written) const;

    /// A reference as written, in the form whose resolution names a local
    /// file: in a web reference ";" belongs to the path, where the engine's
    /// URLs would read it as the start of parameters, so each ";" before the
    /// query or fragment becomes "%3B".
    static std::string localText(const std::string& written);
    /// localText of written as browsers read it, resolved against getBase().
    QuorlUrl resolveLocal(const std::string& written) const;

private:
    BxRefResolver(const BxRefResolver&) = delete;
    BxRefResolver& operator=(const BxRefResolver&) = delete;

    const QuorlUrl& document_;
    std::unique_ptr<QuorlUrl> base_;  // null: none in effect
};

#endif

/// @file
/// BxRef.h - one edge of the part graph: "from" refers to "to", with flags that
/// say how and an optional text naming what produced the reference.
#ifndef BX_REF_H
#define BX_REF_H

#include <JnBasic.h>
#include <JnString.h>

class BxPart;

/// One edge of the part graph: from refers to to, with flags that say how and
/// an optional text naming what produced the reference. Held by its from part.
class BxRef {
public:
    /// How from refers to to: any combination of bits, chosen by the handler
    /// that reports the reference. The library itself acts only on
    /// IS_ALIAS_FOR; the others are stored, saved and shown in reports.
    enum Flags {
        UNPATCHABLE = 1,    ///< "Unpatchable": the reference cannot be rewritten
        INLINES = 2,        ///< "Inlines": from includes to's content
        DEPENDS_UPON = 4,   ///< "Depends upon": from needs to
        REFERENCES = 8,     ///< "References": from names to, as a link does
        GEN_FROM = 16,      ///< "Generated from": from is generated from to
        DYNAMIC = 32,       ///< "Dynamically": the reference is made at run time
        DIR_CONTAINS = 64,  ///< "Directory Contains": from is a directory holding to
        IS_ALIAS_FOR = 128  ///< "Alias For": from stands for to when references are remapped
    };


    /// Copies generatedBy; null leaves it empty. Neither part is owned.
    BxRef(BxPart* from, BxPart* to, int flags, const char* generatedBy);
    ~BxRef();

    BxPart* getFrom() const;  ///< The referring part.
    BxPart* getTo() const;    ///< The referred part.
    int getFlags() const;     ///< The Flags bits.
    const JnString& getGeneratedBy() const;  ///< What produced the reference; empty when nothing was named.

    /// Same parts (by identity), same flags and the same generator text.
    JnBool isSimilar(BxRef* other);

    JnString toString() const;         ///< A one-line debugging form.
    JnString toInspectString() const;  ///< One line of a part's inspection report, from catalog texts.

private:
    friend class BxPart;  // which lays out its references' lines in one text

    BxRef(const BxRef&) = delete;
    BxRef& operator=(const BxRef&) = delete;
    void appendInspectString(std::string& text) const;  // toInspectString's line

    BxPart* from;
    BxPart* to;
    int flags;
    JnString generatedBy;
};

#endif

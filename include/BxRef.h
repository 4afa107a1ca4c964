// BxRef.h - one edge of the part graph: "from" refers to "to", with flags that
// say how and an optional text naming what produced the reference.
#ifndef BX_REF_H
#define BX_REF_H

#include <JnBasic.h>
#include <JnString.h>

class BxPart;

class BxRef {
public:
    enum Flags {
        UNPATCHABLE = 1,
        INLINES = 2,
        DEPENDS_UPON = 4,
        REFERENCES = 8,
        GEN_FROM = 16,
        DYNAMIC = 32,
        DIR_CONTAINS = 64,
        IS_ALIAS_FOR = 128
    };

    // Copies generatedBy; null leaves it empty. Neither part is owned.
    BxRef(BxPart* from, BxPart* to, int flags, const char* generatedBy);
    ~BxRef();

    BxPart* getFrom() const;
    BxPart* getTo() const;
    int getFlags() const;
    const JnString& getGeneratedBy() const;

    // Same parts (by identity), same flags and the same generator text.
    JnBool isSimilar(BxRef* other);

    JnString toString() const;         // one-line debugging form
    JnString toInspectString() const;  // one line of a part's inspection report

private:
    BxRef(const BxRef&) = delete;
    BxRef& operator=(const BxRef&) = delete;

    BxPart* from;
    BxPart* to;
    int flags;
    JnString generatedBy;
};

#endif

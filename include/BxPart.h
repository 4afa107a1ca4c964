/// @file
/// BxPart.h - one document or resource known to the engine: its identity, its
/// progress through the passes, its references and the results of the passes.
#ifndef BX_PART_H
#define BX_PART_H

#include <BxTyping.h>
#include <JnBasic.h>
#include <JnString.h>
#include <JnVoidList.h>

#include <cstddef>
#include <cstdint>
#include <memory>

class BxRef;
class QuorlUrl;

/// A part's number in its engine; the engine numbers parts from 1.
typedef uint32_t BxPartID;

/// One document or resource known to the engine, named by a URL. The engine
/// makes a part of the kind its URL calls for (BxRemotePart, BxTrustedPart,
/// BxLocalRealPart, BxLocalGenPart), owns it, and deletes it with itself.
class BxPart {
    BX_DECLARE_TYPE()

public:
    static const BxPartID NoPart = 0;  ///< The id that names no part.

    /// A part's progress through the passes; it moves forward one state at a
    /// time (see setState).
    enum State {
        VIRGIN = 0,       ///< known, not yet reached by a pass
        DISCOVERING = 1,  ///< discovery is handling it
        DISCOVERED = 2,   ///< discovery is done with it
        PACKAGING = 3,    ///< packaging is handling it
        PACKAGED = 4      ///< packaging is done with it
    };

    BxPart(QuorlUrl* url, BxPartID id);  ///< Takes ownership of url.
    virtual ~BxPart();  ///< Deletes the URL and the references.

    /// The kind's name for people, from the catalog ("Document" here).
    virtual JnString getInspectName() const;
    /// The report for people, from catalog texts: the kind, the URL, where the
    /// part was placed and how, and one line per reference.
    virtual JnString toInspectString() const;

    /// Debugging form with fixed English labels.
    JnString toString() const;

    /// A "vrmlscript", "javascript" or "data" URL carries its content inline.
    static JnBool isImmediateDataUrl(const QuorlUrl* url);

    State getState() const;      ///< Where the part is in the passes.
    void setState(State state);  ///< Taken only when it is exactly one step forward.

    const QuorlUrl* getUrl() const;  ///< The part's URL, owned by the part.
    /// The URL by which the engine first reached the part, in the form of
    /// its own URL (scheme, netloc and path): the one its references are
    /// resolved against, as a browser that opened it there resolves them.
    /// It is the part's own URL except for a local file reached through a
    /// symbolic link, whose own URL names it by its real path.
    const QuorlUrl* getReachedUrl() const;
    BxPartID getId() const;          ///< The part's number in its engine.

    /// Adds a reference from this part. Takes ownership; a reference similar
    /// to one already held is deleted and the answer is false.
    JnBool addReference(BxRef* ref);
    int getNumReferences() const;         ///< How many references the part holds.
    BxRef* getIthReference(int i) const;  ///< The reference at position i, in the order added.

    /// Records the name of the handler that packaged the part, for the
    /// inspection report; the library itself never sets it.
    void setPackagedAs(JnString name);
    JnString getPackagedAs() const;     ///< @copybrief setPackagedAs
    void setMappingUsed(JnString from, JnString to);  ///< Records the mapping that placed the part.
    void getMappingUsed(JnString& from, JnString& to) const;  ///< @copybrief setMappingUsed
    /// Asks that the part be packaged under name in place of its own file
    /// name; null or "" clears the suggestion.
    void suggestBaseName(const char* name);
    const char* getSuggestedBaseName() const;  ///< Null when there is none.
    /// Where the part lands: for a local part, a path relative to the stage
    /// without a leading "/"; for another, the URL it is referred to by.
    void setOutputPath(const char* path);
    JnString getOutputPath() const;  ///< @copybrief setOutputPath

    /// The position of the first reference of refs similar to ref
    /// (BxRef::isSimilar), or -1.
    static int findSimilar(BxRef* ref, Vector<BxRef>* refs);
    /// Appends ref to refs unless a similar one is there already. Takes
    /// ownership either way: a refused ref is deleted and the answer is false.
    static JnBool ensureHasSimilar(BxRef* ref, Vector<BxRef>* refs);

private:
    BxPart(const BxPart&) = delete;
    BxPart& operator=(const BxPart&) = delete;

    // The engine that registers a generated part watches the references it
    // takes, to keep its index of generated parts by target current; its
    // discovery marks the parts it has queued; it records the URL by which
    // it first reached a local file.
    friend class BxEngineRep;
    typedef void (*ReferenceObserver)(void* observer, BxPart* part, const BxRef* ref);
    ReferenceObserver referenceAdded = nullptr;
    void* referenceObserver = nullptr;
    unsigned long queueRound = 0;  // the discovery queue that holds the part
    mutable unsigned long walkRound = 0;  // the last walk over the parts that reached it
    size_t genPartPosition = 0;    // a generated part's place among the engine's
    QuorlUrl* reachedUrl = nullptr;  // owned; null when it is url

    // The first reference flagged IS_ALIAS_FOR, if any. Past a few
    // references, the index that finds a similar one without a walk.
    BxRef* firstAlias = nullptr;
    struct SimilarIndex;
    std::unique_ptr<SimilarIndex> similarIndex;

    BxPartID id;
    State state;
    QuorlUrl* url;
    Vector<BxRef> references;
    JnString outputPath;
    JnString suggestedBaseName;
    JnString packagedAs;
    JnString mappingUsedFrom;
    JnString mappingUsedTo;
};

#endif

// BxPart.h - one document or resource known to the engine: its identity, its
// progress through the passes, its references and the results of the passes.
#ifndef BX_PART_H
#define BX_PART_H

#include <BxTyping.h>
#include <JnBasic.h>
#include <JnString.h>
#include <JnVoidList.h>

#include <cstdint>

class BxRef;
class QuorlUrl;

typedef uint32_t BxPartID;

class BxPart {
    BX_DECLARE_TYPE()

public:
    static const BxPartID NoPart = 0;

    // A part moves forward one state at a time (see setState).
    enum State { VIRGIN = 0, DISCOVERING = 1, DISCOVERED = 2, PACKAGING = 3, PACKAGED = 4 };

    BxPart(QuorlUrl* url, BxPartID id);  // takes ownership of url
    virtual ~BxPart();

    // The report for people, from catalog texts.
    virtual JnString getInspectName() const;
    virtual JnString toInspectString() const;

    // Debugging form with fixed English labels.
    JnString toString() const;

    // A "vrmlscript", "javascript" or "data" URL carries its content inline.
    static JnBool isImmediateDataUrl(const QuorlUrl* url);

    State getState() const;
    void setState(State state);  // taken only when it is exactly one step forward

    const QuorlUrl* getUrl() const;
    BxPartID getId() const;

    // Takes ownership; a reference similar to one already held is deleted and
    // the answer is false.
    JnBool addReference(BxRef* ref);
    int getNumReferences() const;
    BxRef* getIthReference(int i) const;

    void setPackagedAs(JnString name);
    JnString getPackagedAs() const;
    void setMappingUsed(JnString from, JnString to);
    void getMappingUsed(JnString& from, JnString& to) const;
    void suggestBaseName(const char* name);     // null or "" clears the suggestion
    const char* getSuggestedBaseName() const;  // null when there is none
    void setOutputPath(const char* path);
    JnString getOutputPath() const;

    static int findSimilar(BxRef* ref, Vector<BxRef>* refs);
    static JnBool ensureHasSimilar(BxRef* ref, Vector<BxRef>* refs);

private:
    BxPart(const BxPart&) = delete;
    BxPart& operator=(const BxPart&) = delete;

    // The engine that registers a generated part watches the references it
    // takes, to keep its index of generated parts by target current; its
    // discovery marks the parts it has queued.
    friend class BxEngineRep;
    typedef void (*ReferenceObserver)(void* observer, BxPart* part, const BxRef* ref);
    ReferenceObserver referenceAdded = nullptr;
    void* referenceObserver = nullptr;
    unsigned long queueRound = 0;  // the discovery queue that holds the part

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

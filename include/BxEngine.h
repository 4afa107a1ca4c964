// BxEngine.h - the packaging engine that a host creates for one package.
//
// The engine gathers root documents and everything they reference into a
// graph of parts, asks the host's handlers for each document's references,
// and places the parts through URL mappings. It is a facade: it holds one
// pointer to its implementation, and every operation forwards there. Whatever
// the engine hands to host code (handlers, progress callbacks) is this facade.
// Nothing is thrown; failures are false or null results and diagnostics
// appended to the caller's BxErrorList.
#ifndef BX_ENGINE_H
#define BX_ENGINE_H

#include <BxPart.h>
#include <JnBasic.h>
#include <JnString.h>

class BxEngine;
class BxEngineRep;
class BxErrorList;
class BxRef;
class JnAttributeDict;
class QuorlUrl;

// Progress of a pass. In the engine's own reports index is the position of
// the part being handled in the discovery queue and last the queue's count
// minus 1 at that moment; a handler's reports come one level deeper and carry
// whatever numbers the handler passes. The result is not examined.
typedef JnBool (*BxProgressCB)(const BxEngine* engine, BxErrorList& errors, void* data, int level,
                               int index, int last);

// Called once for each local document that discovery reaches, while the
// engine's current part is that document. Reports the document's references
// (usually through BxPacker::addRef) and its problems into errors; a DOA error
// stops the pass after this document. The result is not examined.
typedef JnBool (*BxDiscoverCB)(BxEngine* engine, BxErrorList& errors, void* handlerData,
                               BxProgressCB progress, void* progressData, int level);

// Called once for each local document during packaging, with the current part
// set; writes the document's packaged form. The result is not examined.
typedef JnBool (*BxPackageCB)(const BxEngine* engine, BxErrorList& errors, void* handlerData,
                              BxProgressCB progress, void* progressData, int level);

// The host's preferences, kept in the package through these callbacks. Any of
// them may be null. Dictionaries that the host returns are deleted by the
// engine after use.
typedef JnBool (*BxSavePrefsCB)(const char* path, const JnAttributeDict* prefs, void* data);
typedef JnBool (*BxRestorePrefsCB)(const char* path, JnString& errorText, JnAttributeDict** prefs,
                                   void* data);
typedef JnAttributeDict* (*BxGetPrefsCB)(void* data);
typedef void (*BxSetPrefsCB)(const JnAttributeDict* prefs, void* data);

class BxEngine {
public:
    // The value order is fixed: hosts and the package database rely on it.
    enum State {
        CANCELLED = 0,
        VIRGIN = 1,
        PREPPING = 2,
        PREPPED = 3,
        READING_DB = 4,
        READ_DB = 5,
        DISCOVERING = 6,
        DISCOVERED = 7,
        PACKAGING = 8,
        PACKAGED = 9,
        COMMITTING = 10,
        COMMITTED = 11
    };

    // Which copy of a package setting its directory restores from.
    enum ScratchDisposition { USE_SCRATCH = 0, DISCARD_SCRATCH = 1 };

    // Placement of parts that no mapping covers: flat under their base name,
    // or under their own full path.
    enum DefaultMappingType { MAP_FLAT = 0, MAP_FULL_PATH = 1 };

    // ---- the engine object and its state -----------------------------------

    // Initialises the library's classes once per process; every constructor
    // calls it, so a host need not.
    static void initClass();
    static BxEngine* create(BxSavePrefsCB savePrefs, void* savePrefsData,
                            BxRestorePrefsCB restorePrefs, void* restorePrefsData,
                            BxGetPrefsCB getPrefs, void* getPrefsData, BxSetPrefsCB setPrefs,
                            void* setPrefsData);
    BxEngine(BxSavePrefsCB savePrefs, void* savePrefsData, BxRestorePrefsCB restorePrefs,
             void* restorePrefsData, BxGetPrefsCB getPrefs, void* getPrefsData,
             BxSetPrefsCB setPrefs, void* setPrefsData);
    ~BxEngine();  // deletes every part registered with the engine

    State getState() const;
    BxPart* getCurrentPart() const;  // the part whose handler or progress report runs
    void setCurrentPart(BxPart* part);

    // Whether the host accepted the packaged result.
    char getHappiness();
    void setHappiness(char happy);

    JnString toString() const;  // multi-line debugging dump

    // ---- parts, roots and trusted prefixes ----------------------------------

    BxPartID getPartId();  // a new id, never handed out before
    JnBool addPart(BxPart* part);  // takes ownership when true; false for an id already registered
    JnBool isKnownPart(const BxPart* part) const;  // by id
    BxPart* find(BxPartID id) const;
    BxPart* findPart(const QuorlUrl* url) const;  // by document URL; never a generated part
    BxPart* getPart(const QuorlUrl* url);  // finds or creates; null when nothing can be made

    // refs is a new[]-allocated, NULL-terminated array of new-allocated
    // template references (only their targets, flags and generator texts
    // count). Both calls consume the array and its references.
    BxPart* findGenPart(BxRef** refs) const;
    BxPart* getGenPart(BxRef** refs, const char* name);  // creates under name when none matches

    JnBool addRoot(const BxPart* part);  // false when already a root
    JnBool removeRoot(BxPart* part);     // false when not a root
    void removeAllRoots();
    int getNumRoots() const;
    BxPart* getIthRoot(int i) const;

    // New URLs owned by the caller.
    static QuorlUrl* makeCanonicalUrl(const QuorlUrl* url, char useRealPath);
    static QuorlUrl* makeDocumentUrl(const QuorlUrl* url);

    // Every part reachable from the roots, each once: the roots in root order,
    // then breadth first in reference order. Appends to out.
    void collectAllParts(Vector<BxPart>& out) const;

    // References under a trusted prefix are left where they are.
    int getNumTrustMes() const;
    const char* getIthTrustMe(int i) const;
    JnBool addTrustMe(const char* prefix);     // false for null or a prefix already present
    JnBool removeTrustMe(const char* prefix);  // false when absent
    void removeAllTrustMes();
    JnBool isTrustedRef(const char* ref) const;

    // ---- handlers and discovery ---------------------------------------------

    // "*" registers the default handlers. The first registration of a type
    // stays in force: a second one answers false. Both handlers are required.
    JnBool registerHandlers(const char* type, BxDiscoverCB discover, void* discoverData,
                            BxPackageCB package, void* packageData);
    void discover(BxErrorList& errors, BxProgressCB progress, void* progressData, int level);
    QuorlUrl* getDiscoverFrom(BxPart* part) const;  // new copy of the part's URL
    QuorlUrl* getDiscoverTo(BxPart* part) const;    // always null: discovery writes nothing

    // ---- mappings -----------------------------------------------------------

    // The engine copies both URLs; a mapping for a from already present
    // replaces its to and keeps its position.
    JnBool addMapping(const QuorlUrl* from, const QuorlUrl* to, BxErrorList& errors);
    JnBool removeMapping(const QuorlUrl* from, BxErrorList& errors);
    int getNumMappings() const;
    // Points at the engine's own copies, valid until that mapping changes.
    void getIthMapping(int i, const QuorlUrl** from, const QuorlUrl** to) const;
    int indexOfMappingFrom(const QuorlUrl* from) const;  // -1 when absent
    void setDefaultMappingType(DefaultMappingType type);
    DefaultMappingType getDefaultMappingType();
    void setAutoDupHandling(char on);
    char getAutoDupHandling() const;
    // True when some mapping is bad or errors already held a fatal error.
    JnBool checkMappings(BxErrorList& errors) const;

    // ---- output locations and packaging --------------------------------------

    // Gives every discovered part its output path: through the mappings, else
    // by the default mapping type; clashing local paths get "__2", "__3", ...
    // True when errors holds no diagnostic at all afterwards.
    JnBool setOutputLocations(BxErrorList& errors);

    // Writes every discovered local document into the scratch stage through
    // its package handler. Does nothing when errors already holds a FATAL or
    // DOA diagnostic; the outcome is in errors.
    void package(BxErrorList& errors, BxProgressCB progress, void* progressData, int level);

    // New URLs owned by the caller: where a part's handler reads it, where it
    // writes it, and where its packaged copy lies now ("file:///dev/null"
    // unless the engine is PACKAGED or COMMITTED).
    QuorlUrl* getPackageFrom(BxPart* part) const;
    QuorlUrl* getPackageTo(BxPart* part) const;
    QuorlUrl* getOutputAt(BxPart* part) const;

    // What a reference from a packaged document must become: the relative
    // path to the target's packaged copy, or the URL of a part left outside,
    // followed by the reference's own params, query and fragment. The first
    // form finds the target by URL and gives the empty text when there is none.
    JnString remapReference(const BxPart* from, const QuorlUrl* ref) const;
    JnString remapReference(const BxPart* from, const QuorlUrl* ref, const BxPart* to) const;

    // ---- package directory --------------------------------------------------

    // A directory holding ".src", ".scratch" and "stage" whose saved database
    // reads without a fatal error.
    static JnBool isPkgDir(const char* path);
    // Whether some directory above path is a package directory.
    static JnBool isInsidePkgDir(const char* path);
    // Makes a new package directory (path must be missing or an empty
    // directory) holding the database of an empty engine.
    static JnBool createPkgDir(const char* path, BxErrorList& errors);

    // Only while VIRGIN or CANCELLED. USE_SCRATCH restores the unsaved work of
    // the scratch copy when there is any, else the saved state, and answers
    // whether the unsaved work came back; DISCARD_SCRATCH restores the saved
    // state and answers true.
    JnBool setPkgDir(const char* dir, ScratchDisposition disposition, BxErrorList& errors);
    void quiteSetPkgDir(const char* dir);  // stores dir, with a trailing "/"; reads nothing
    const char* getPkgDir() const;          // owned by the engine; null until set

    // Rebuilds the scratch copy, writing back the state read by setPkgDir.
    JnBool prep(BxErrorList& errors);

    // Commits the scratch copy into the package directory; the outcome is in
    // errors and in the engine's state (COMMITTED for an accepted result).
    void save(BxErrorList& errors);

    // Writes the database, the preferences and the happiness flag into the
    // scratch copy.
    JnBool updateScratch(BxErrorList& errors);

    // The happiness flag of the saved package; the engine's own is unchanged.
    JnBool getHappinessOfSaved(char& happy, BxErrorList& errors);

    // ---- packaging database ---------------------------------------------------

    JnBool writeTo(const JnString& path, BxErrorList& errors) const;
    JnBool readFrom(const JnString& path, BxErrorList& errors);

private:
    BxEngine(const BxEngine&) = delete;
    BxEngine& operator=(const BxEngine&) = delete;

    BxEngineRep* rep;
};

#endif

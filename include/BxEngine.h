/// @file
/// BxEngine.h - the packaging engine that a host creates for one package.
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

/// Progress of a pass. In the engine's own reports index is the position of
/// the part being handled in the discovery queue and last the queue's count
/// minus 1 at that moment; a handler's reports come one level deeper and carry
/// whatever numbers the handler passes. The result is not examined.
typedef JnBool (*BxProgressCB)(const BxEngine* engine, BxErrorList& errors, void* data, int level,
                               int index, int last);

/// A discover handler. Called once for each local document that discovery
/// reaches, while the engine's current part is that document; reports the
/// document's references (usually through BxPacker::addRef) and its problems
/// into errors. A DOA error stops the pass after this document. The result is
/// not examined.
typedef JnBool (*BxDiscoverCB)(BxEngine* engine, BxErrorList& errors, void* handlerData,
                               BxProgressCB progress, void* progressData, int level);

/// A package handler. Called once for each local document during packaging,
/// with the current part set; writes the document's packaged form. The result
/// is not examined.
typedef JnBool (*BxPackageCB)(const BxEngine* engine, BxErrorList& errors, void* handlerData,
                              BxProgressCB progress, void* progressData, int level);

/// Called at the end of a pass that it was asked for in (callAtPassEnd),
/// with the pass's error list: a handler that left work running on threads
/// of its own waits for it here and reports what failed into errors.
typedef void (*BxPassEndCB)(const BxEngine* engine, BxErrorList& errors, void* data);

// The host's preferences, kept in the package through these four callbacks.
// Any of them may be null. Dictionaries that the host returns are deleted by
// the engine after use.

/// Writes prefs (what BxGetPrefsCB gave, or null) to the file path of the
/// scratch copy; true on success.
typedef JnBool (*BxSavePrefsCB)(const char* path, const JnAttributeDict* prefs, void* data);
/// Reads the preferences file path (null when the package has none) into a
/// new dictionary stored through prefs; on failure fills errorText and answers
/// false, which fails the read of the package.
typedef JnBool (*BxRestorePrefsCB)(const char* path, JnString& errorText, JnAttributeDict** prefs,
                                   void* data);
/// The host's current preferences, as a new dictionary, to be saved with the package.
typedef JnAttributeDict* (*BxGetPrefsCB)(void* data);
/// Takes over the preferences restored from a package (prefs may be null).
typedef void (*BxSetPrefsCB)(const JnAttributeDict* prefs, void* data);

/// Removes the directory dir with everything in it, or begins to: how a
/// save that has committed disposes of the backup of the entries it
/// replaced. False when it cannot.
typedef JnBool (*BxRemoveBackupCB)(const char* dir, void* data);

/// The packaging engine for one package.
///
/// It gathers root documents and everything they reference into a graph of
/// parts, asks the host's handlers for each document's references, places the
/// parts through URL mappings, writes the packaged copies into the package's
/// scratch copy and commits that into the package directory. A host calls, in
/// this order: createPkgDir (once, for a new package), create, setPkgDir,
/// prep, getPart and addRoot for each root, registerHandlers, discover, its
/// mappings and setOutputLocations, package, setHappiness(true) when it
/// accepts the result, save, and deletes the engine.
///
/// Nothing is thrown: failures are false or null results and diagnostics
/// appended to the caller's BxErrorList. The engine is a facade holding one
/// pointer to its implementation; whatever it hands to host code (handlers,
/// progress callbacks) is this facade.
class BxEngine {
public:
    /// The engine's progress. The values rise in the order in which a host
    /// makes its calls, and their order is fixed: hosts and the package
    /// database rely on it.
    enum State {
        CANCELLED = 0,     ///< a database read or prep failed; the package directory may be set again
        VIRGIN = 1,        ///< new: the package directory may be set
        PREPPING = 2,      ///< reading a packaging database (readFrom)
        PREPPED = 3,       ///< a packaging database was read
        READING_DB = 4,    ///< prep is rebuilding the scratch copy
        READ_DB = 5,       ///< prep is done: ready for discovery
        DISCOVERING = 6,   ///< discover is running
        DISCOVERED = 7,    ///< discover is done, also when a DOA error stopped it
        PACKAGING = 8,     ///< package is running
        PACKAGED = 9,      ///< package is done, whatever the handlers reported
        COMMITTING = 10,   ///< save is committing an accepted result
        COMMITTED = 11     ///< save committed an accepted result
    };

    /// Which copy of a package setPkgDir restores from.
    enum ScratchDisposition {
        USE_SCRATCH = 0,     ///< the unsaved work of the scratch copy when there is any, else the saved state
        DISCARD_SCRATCH = 1  ///< the saved state
    };

    /// Placement of parts that no mapping covers.
    enum DefaultMappingType {
        MAP_FLAT = 0,      ///< at the top of the stage, under their base name
        MAP_FULL_PATH = 1  ///< under their own full path
    };

    /// @name The engine object and its state
    /// @{

    /// Initialises the library's classes once per process; every constructor
    /// calls it, so a host need not.
    static void initClass();
    /// A new engine with the host's preference callbacks and their data; any
    /// callback may be null.
    static BxEngine* create(BxSavePrefsCB savePrefs, void* savePrefsData,
                            BxRestorePrefsCB restorePrefs, void* restorePrefsData,
                            BxGetPrefsCB getPrefs, void* getPrefsData, BxSetPrefsCB setPrefs,
                            void* setPrefsData);
    /// As create.
    BxEngine(BxSavePrefsCB savePrefs, void* savePrefsData, BxRestorePrefsCB restorePrefs,
             void* restorePrefsData, BxGetPrefsCB getPrefs, void* getPrefsData,
             BxSetPrefsCB setPrefs, void* setPrefsData);
    ~BxEngine();  ///< Deletes every part registered with the engine.

    State getState() const;          ///< Where the engine is in its life.
    BxPart* getCurrentPart() const;  ///< The part whose handler or progress report runs; null between them.
    void setCurrentPart(BxPart* part);  ///< Set by the passes around each handler call.
    /// Asks for callback(engine, errors, data) once, at the end of the
    /// discovery or packaging pass that is running: after its last handler
    /// (also when a DOA error stopped it) and before the pass checks its
    /// parts, so that what callback reports counts like a handler's report.
    /// Callbacks run in the order asked; a pair asked for again in the same
    /// pass runs once. False, and nothing asked, outside a pass: the caller
    /// then finishes its work at once.
    JnBool callAtPassEnd(BxPassEndCB callback, void* data) const;

    /// Whether the host accepted the packaged result; only an accepted result
    /// leaves the engine COMMITTED after save.
    char getHappiness();
    void setHappiness(char happy);  ///< @copybrief getHappiness

    JnString toString() const;  ///< A multi-line debugging dump, with fixed English labels.

    /// @}
    /// @name Parts, roots and trusted prefixes
    /// @{

    BxPartID getPartId();  ///< A new part id, never handed out before.
    JnBool addPart(BxPart* part);  ///< Takes ownership when true; false for an id already registered.
    JnBool isKnownPart(const BxPart* part) const;  ///< Whether a part with this part's id is registered.
    BxPart* find(BxPartID id) const;  ///< The registered part with this id, or null.
    BxPart* findPart(const QuorlUrl* url) const;  ///< By document URL; never a generated part; null when unknown.
    /// Finds or creates the part for url, of the kind its URL calls for; null
    /// when nothing can be made. url is copied.
    BxPart* getPart(const QuorlUrl* url);

    /// The generated part whose references match these template references,
    /// or null. refs is a new[]-allocated, NULL-terminated array of new-allocated
    /// references (only their targets, flags and generator texts count); the
    /// call consumes the array and its references.
    BxPart* findGenPart(BxRef** refs) const;
    /// As findGenPart, but creates the part under name when none matches.
    BxPart* getGenPart(BxRef** refs, const char* name);

    JnBool addRoot(const BxPart* part);  ///< False when already a root.
    JnBool removeRoot(BxPart* part);     ///< False when not a root.
    void removeAllRoots();               ///< The parts stay registered.
    int getNumRoots() const;             ///< How many roots there are.
    BxPart* getIthRoot(int i) const;     ///< The root at position i, 0-based, in the order they were added.

    /// The canonical form of url, by which two ways of writing one local file
    /// make one part (see BxLocalPart::makeCanonicalUrl). A new URL owned by
    /// the caller.
    static QuorlUrl* makeCanonicalUrl(const QuorlUrl* url, char useRealPath);
    /// url with only its scheme, netloc and path: the URL by which the engine
    /// knows a document. A new URL owned by the caller.
    static QuorlUrl* makeDocumentUrl(const QuorlUrl* url);

    /// Every part reachable from the roots, each once: the roots in root order,
    /// then breadth first in reference order. Appends to out.
    void collectAllParts(Vector<BxPart>& out) const;

    // References under a trusted prefix are left where they are.
    int getNumTrustMes() const;  ///< How many trusted prefixes there are.
    const char* getIthTrustMe(int i) const;  ///< The trusted prefix at position i; owned by the engine.
    /// Adds a prefix whose references are left where they are, never packaged;
    /// false for null or a prefix already present.
    JnBool addTrustMe(const char* prefix);
    JnBool removeTrustMe(const char* prefix);  ///< False when absent.
    void removeAllTrustMes();                  ///< Forgets every trusted prefix.
    JnBool isTrustedRef(const char* ref) const;  ///< Whether ref, as written, lies under a trusted prefix.

    /// @}
    /// @name Handlers and discovery
    /// @{

    /// Registers the handlers of a file type (a MIME type name such as
    /// `text/html`; `"*"` for the default handlers, used when no type along the
    /// type's super types has its own). The first registration of a type stays
    /// in force: a second one answers false. Both handlers are required.
    JnBool registerHandlers(const char* type, BxDiscoverCB discover, void* discoverData,
                            BxPackageCB package, void* packageData);
    /// The discovery pass: hands every local document reachable from the roots
    /// to its discover handler, until no new part turns up. progress, when not
    /// null, gets a report per document at level.
    void discover(BxErrorList& errors, BxProgressCB progress, void* progressData, int level);
    QuorlUrl* getDiscoverFrom(BxPart* part) const;  ///< Where discovery reads the part: a new copy of its URL.
    QuorlUrl* getDiscoverTo(BxPart* part) const;    ///< Always null: discovery writes nothing.

    /// @}
    /// @name Mappings
    /// @{

    /// Places the parts whose URL begins with from where to says. The engine
    /// copies both URLs; a mapping for a from already present replaces its to
    /// and keeps its position. False, with a FATAL error, for an empty end.
    JnBool addMapping(const QuorlUrl* from, const QuorlUrl* to, BxErrorList& errors);
    JnBool removeMapping(const QuorlUrl* from, BxErrorList& errors);  ///< Always true; reports nothing.
    int getNumMappings() const;  ///< How many mappings there are.
    /// The mapping at position i. Points at the engine's own copies, valid
    /// until that mapping changes.
    void getIthMapping(int i, const QuorlUrl** from, const QuorlUrl** to) const;
    int indexOfMappingFrom(const QuorlUrl* from) const;  ///< The position of from's mapping; -1 when absent.
    void setDefaultMappingType(DefaultMappingType type);  ///< How parts that no mapping covers are placed.
    DefaultMappingType getDefaultMappingType();  ///< @copybrief setDefaultMappingType
    /// Whether clashing output paths of local parts are made unique by
    /// renaming (on, the default) or reported as errors.
    void setAutoDupHandling(char on);
    char getAutoDupHandling() const;  ///< @copybrief setAutoDupHandling
    /// Reports each bad mapping (a target with ".." or a non-leading ".") as a
    /// FATAL error. True when some mapping is bad or errors already held a
    /// fatal error.
    JnBool checkMappings(BxErrorList& errors) const;

    /// @}
    /// @name Output locations and packaging
    /// @{

    /// Gives every discovered part its output path: through the mappings, else
    /// by the default mapping type. Clashing local paths get `__2`, `__3` and
    /// so on. True when errors holds no diagnostic at all afterwards.
    JnBool setOutputLocations(BxErrorList& errors);

    /// Writes every discovered local document into the scratch stage through
    /// its package handler. Does nothing when errors already holds a FATAL or
    /// DOA diagnostic; the outcome is in errors.
    void package(BxErrorList& errors, BxProgressCB progress, void* progressData, int level);

    /// Where a part's package handler reads it. A new URL owned by the caller.
    QuorlUrl* getPackageFrom(BxPart* part) const;
    /// Where a part's package handler writes its packaged copy, in the scratch
    /// stage. A new URL owned by the caller.
    QuorlUrl* getPackageTo(BxPart* part) const;
    /// Where the part's packaged copy lies now: `file:///dev/null` unless the
    /// engine is PACKAGED or COMMITTED. A new URL owned by the caller.
    QuorlUrl* getOutputAt(BxPart* part) const;

    /// What a reference from a packaged document must become: the relative
    /// path to the target's packaged copy, or the URL of a part left outside,
    /// followed by the reference's own params, query and fragment. This form
    /// finds the target by URL and gives the empty text when there is none.
    JnString remapReference(const BxPart* from, const QuorlUrl* ref) const;
    /// As above, with the target given.
    JnString remapReference(const BxPart* from, const QuorlUrl* ref, const BxPart* to) const;

    /// @}
    /// @name Package directory
    /// @{

    /// A directory holding `.src`, `.scratch` and `stage` whose saved database
    /// reads without a fatal error. A package whose last save was cut off by
    /// a crash is repaired first, as setPkgDir does.
    static JnBool isPkgDir(const char* path);
    /// Whether some directory above path is a package directory.
    static JnBool isInsidePkgDir(const char* path);
    /// Makes a new package directory (path must be missing or an empty
    /// directory) holding the database of an empty engine.
    static JnBool createPkgDir(const char* path, BxErrorList& errors);

    /// Opens the package directory dir and restores its state; only while
    /// VIRGIN or CANCELLED. USE_SCRATCH restores the unsaved work of the
    /// scratch copy when there is any, else the saved state, and answers
    /// whether the unsaved work came back; DISCARD_SCRATCH restores the saved
    /// state and answers true. Failures are in errors. A save that a crash
    /// cut off is undone first: the saved entries go back from `.backup`,
    /// the new ones back into the scratch copy.
    JnBool setPkgDir(const char* dir, ScratchDisposition disposition, BxErrorList& errors);
    void quiteSetPkgDir(const char* dir);  ///< Stores dir, with a trailing "/"; reads nothing.
    const char* getPkgDir() const;          ///< Owned by the engine; null until set.

    /// Rebuilds the scratch copy, writing back the state read by setPkgDir.
    /// The passes write there until save commits it.
    JnBool prep(BxErrorList& errors);

    /// Commits the scratch copy into the package directory; the outcome is in
    /// errors and in the engine's state (COMMITTED for an accepted result).
    /// Commits nothing when errors already holds a FATAL or DOA diagnostic.
    /// True when the save committed: the saved package is then the new one,
    /// even if tidying up afterwards reported a problem. False, with a FATAL
    /// error saying what could not be written, leaves the saved package as
    /// it was (a save cut off half way is put back when the package is next
    /// opened) and the new work in the scratch copy.
    JnBool save(BxErrorList& errors);
    /// Has a save that committed hand its backup to remove, in place of
    /// removing it itself before it returns (null: it does): a host that
    /// removes it on a thread of its own has the save's answer sooner, and
    /// waits for the removal before the package is opened again. A backup
    /// left behind is removed when the package is next opened.
    void setBackupRemover(BxRemoveBackupCB remove, void* data);

    /// Writes the database, the preferences and the happiness flag into the
    /// scratch copy. False, with a FATAL error naming what could not be
    /// written, when one of them fails.
    JnBool updateScratch(BxErrorList& errors);

    /// The happiness flag of the saved package; the engine's own is unchanged.
    JnBool getHappinessOfSaved(char& happy, BxErrorList& errors);

    /// @}
    /// @name Packaging database
    /// @{

    /// Writes the engine's state (parts, references, roots, mappings, trusted
    /// prefixes, settings) to the database file path.
    JnBool writeTo(const JnString& path, BxErrorList& errors) const;
    /// Restores the engine's state from the database file path; the engine
    /// ends PREPPED, or CANCELLED on failure.
    JnBool readFrom(const JnString& path, BxErrorList& errors);

    /// @}

private:
    friend class BxPacker;  // addRef and patchRef ask the engine's pass memo

    BxEngine(const BxEngine&) = delete;
    BxEngine& operator=(const BxEngine&) = delete;

    BxEngineRep* rep;
};

#endif

// BxEngineRep.h - the engine's implementation object, shared by the sources
// of src/engine/. Not API: never installed, and hosts never see it.
//
// BxEngine holds one pointer to a BxEngineRep and forwards every operation to
// the member of the same name here. The class is large, so its members are
// grouped by concern, one source each:
//
//   Engine object and state ........................... Lifecycle.cpp
//   Part registry, roots and trusted prefixes ......... Registry.cpp
//   Handler registry and typing ....................... Handlers.cpp
//   Discovery pass and generated parts ................ Discovery.cpp
//   Mappings and output naming ........................ Naming.cpp
//   Reference remapping and the packaging pass ........ Packaging.cpp
//   Package directory, scratch copy and saving ........ PackageDir.cpp
//   Packaging database ................................ Database.cpp
//   Debugging dump .................................... Dump.cpp
//
// The fields come first, in their fixed order, then the lookup indexes that
// keep the registry and the discovery queue fast on large document sets.
#ifndef BX_ENGINE_REP_H
#define BX_ENGINE_REP_H

#include "DocumentTable.h"
#include "OutputIndex.h"
#include "PatchMemo.h"

#include <BxEngine.h>
#include <BxPart.h>
#include <JnBasic.h>
#include <JnDict.h>
#include <JnString.h>
#include <JnVoidList.h>
#include <internal/MemoGauge.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class BxErrorList;
class BxMappingTree;
class JnAttributeDict;
class BxRef;
class QuorlUrl;

enum class BxRealPath;  // BxCanonicalForm.h

class BxEngineRep {
public:
    //===------------------------------------------------------------------===//
    // Engine object and state. Implementations are in Lifecycle.cpp.
    //===------------------------------------------------------------------===//

    BxEngineRep(BxEngine* engine, BxSavePrefsCB savePrefs, void* savePrefsData,
                BxRestorePrefsCB restorePrefs, void* restorePrefsData, BxGetPrefsCB getPrefs,
                void* getPrefsData, BxSetPrefsCB setPrefs, void* setPrefsData);
    ~BxEngineRep();

    static void initClass();
    static const char* getStateName(BxEngine::State state);

    BxEngine::State getState() const;
    void setState(BxEngine::State newState);  // refuses no transition
    BxPart* getCurrentPart() const;
    void setCurrentPart(BxPart* part);
    JnBool callAtPassEnd(BxPassEndCB callback, void* data) const;

    //===------------------------------------------------------------------===//
    // Part registry, roots and trusted prefixes. Implementations are in
    // Registry.cpp.
    //===------------------------------------------------------------------===//

    BxPartID getPartId();
    JnBool addPart(BxPart* part);
    JnBool isKnownPart(const BxPart* part) const;
    BxPart* find(BxPartID id) const;
    BxPart* findPart(const QuorlUrl* url) const;
    BxPart* getPart(const QuorlUrl* url);
    // What getPart gave for ref, as written in from, earlier in the pass
    // (BxPacker::addRef); null when nothing is remembered. After a miss,
    // rememberRefTarget keeps what getPart gave for it.
    BxPart* rememberedRefTarget(const BxPart* from, const char* ref) const;
    void rememberRefTarget(BxPart* target) const;

    JnBool addRoot(const BxPart* part);
    JnBool removeRoot(BxPart* part);
    void removeAllRoots();
    int getNumRoots() const;
    BxPart* getIthRoot(int i) const;

    static QuorlUrl* makeCanonicalUrl(const QuorlUrl* url, char useRealPath);
    static QuorlUrl* makeDocumentUrl(const QuorlUrl* url);
    // The document form of url as a browser names it: canonical, but with
    // its symbolic links kept.
    static QuorlUrl* makeReachedUrl(const QuorlUrl* url);
    // Records a copy of reached as the URL by which part was first reached,
    // unless it is the part's own URL.
    static void setReachedUrl(BxPart* part, const QuorlUrl* reached);

    int getNumTrustMes() const;
    const char* getIthTrustMe(int i) const;
    JnBool addTrustMe(const char* prefix);
    JnBool removeTrustMe(const char* prefix);
    void removeAllTrustMes();
    JnBool isTrustedRef(const char* ref) const;

    // Every part reachable from the roots, each once: roots first, then
    // breadth first in reference order.
    void collectAllParts(Vector<BxPart>& out) const;
    // As collectAllParts, and gives every reference of the parts listed, part
    // by part in list order and each part's in its own order, to eachRef
    // while the walk has it at hand.
    typedef void (*RefVisitor)(const BxPart* part, const BxRef* ref, void* data);
    void collectAllParts(Vector<BxPart>& out, RefVisitor eachRef, void* data) const;

    //===------------------------------------------------------------------===//
    // Handler registry and typing. Implementations are in Handlers.cpp.
    //===------------------------------------------------------------------===//

    JnBool registerHandlers(const char* type, BxDiscoverCB discover, void* discoverData,
                            BxPackageCB package, void* packageData);
    JnBool getHandlers(const char* type, BxErrorList& errors, BxDiscoverCB* discover,
                       void** discoverData, BxPackageCB* package, void** packageData);
    JnBool getHandlers(const QuorlUrl* url, BxErrorList& errors, BxDiscoverCB* discover,
                       void** discoverData, BxPackageCB* package, void** packageData);

    //===------------------------------------------------------------------===//
    // Discovery pass and generated parts. Implementations are in
    // Discovery.cpp.
    //===------------------------------------------------------------------===//

    void discover(BxErrorList& errors, BxProgressCB progress, void* progressData, int level);
    QuorlUrl* getDiscoverFrom(BxPart* part) const;
    QuorlUrl* getDiscoverTo(BxPart* part) const;
    BxPart* findGenPart(BxRef** refs) const;  // leaves refs alone
    BxPart* getGenPart(BxRef** refs, const char* name);  // consumes refs

    // Deletes each reference of a NULL-terminated template array, then the array.
    static void deleteRefs(BxRef** refs);

    //===------------------------------------------------------------------===//
    // Mappings and output naming. Implementations are in Naming.cpp.
    //===------------------------------------------------------------------===//

    JnBool addMapping(const QuorlUrl* from, const QuorlUrl* to, BxErrorList& errors);
    JnBool removeMapping(const QuorlUrl* from, BxErrorList& errors);
    int getNumMappings() const;
    void getIthMapping(int i, const QuorlUrl** from, const QuorlUrl** to) const;
    int indexOfMappingFrom(const QuorlUrl* from) const;
    void setDefaultMappingType(BxEngine::DefaultMappingType type);
    BxEngine::DefaultMappingType getDefaultMappingType();
    void setAutoDupHandling(JnBool on);
    JnBool getAutoDupHandling() const;
    JnBool checkMappings(BxErrorList& errors) const;

    JnBool setOutputLocations(BxErrorList& errors);
    void setOneOutputLocation(BxPart* part, int i, JnBool autoDup, BxErrorList& errors);
    void setOutput(BxPart* part, std::string path, int i, JnBool autoDup, BxErrorList& errors);

    //===------------------------------------------------------------------===//
    // Reference remapping and the packaging pass. Implementations are in
    // Packaging.cpp.
    //===------------------------------------------------------------------===//

    void package(BxErrorList& errors, BxProgressCB progress, void* progressData, int level);
    QuorlUrl* getPackageFrom(BxPart* part) const;
    QuorlUrl* getPackageTo(BxPart* part) const;
    // getPackageTo's answer, without a copy: the pass memo's, or one made
    // into made outside a pass.
    const QuorlUrl* packageToOf(const BxPart* part, std::unique_ptr<QuorlUrl>& made) const;
    QuorlUrl* getOutputAt(BxPart* part) const;
    const BxPart* traverseAliasIfAny(const BxPart* part) const;
    // A local output path whose file would lie outside the stage.
    static JnBool leavesStage(const char* outputPath);
    JnString remapReference(const BxPart* from, const QuorlUrl* ref) const;
    JnString remapReference(const BxPart* from, const QuorlUrl* ref, const BxPart* to) const;
    // ref as written in from, resolved as a browser resolves it there:
    // against the URL by which from was first reached, unless it lies under
    // a trusted prefix as written (trusted tells).
    static QuorlUrl resolveAsWritten(const BxPart* from, const char* ref, JnBool trusted);
    // BxPacker::patchRef: what ref, as written in from, becomes in from's
    // packaged copy; a reference that cannot be remapped is reported into
    // errors. Remembered for the rest of a packaging pass.
    JnBool patchRef(const BxPart* from, const char* ref, JnString& out, BxErrorList& errors) const;

    //===------------------------------------------------------------------===//
    // Package directory, scratch copy and saving. Implementations are in
    // PackageDir.cpp.
    //===------------------------------------------------------------------===//

    static JnBool isPkgDir(const char* path);
    static JnBool isInsidePkgDir(const char* path);
    // linkStage makes the stage the link to the saved stage that a save's
    // fresh scratch copy gets (a directory where the link cannot be made).
    static JnBool createPkgDir(const char* path, BxErrorList& errors, char makeScratch,
                               bool linkStage = false);
    JnBool setPkgDir(const char* dir, BxEngine::ScratchDisposition disposition,
                     BxErrorList& errors);
    void quiteSetPkgDir(const char* dir);
    const char* getPkgDir() const;
    JnBool prep(BxErrorList& errors);
    JnBool save(BxErrorList& errors);
    JnBool updateScratch(BxErrorList& errors);
    JnBool getHappinessOfSaved(char& happy, BxErrorList& errors);

    void linkScratchStageToStage(BxErrorList& errors);
    void unlinkScratchStageFromStage(BxErrorList& errors);

    // Appends "/" unless text already ends with one; an empty text gets "/".
    static void ensureSlash(JnString& text);

    // File helpers of the package directory and the packaging pass. Paths
    // are file-system paths. No removal follows a symbolic link.
    static JnBool isDirectory(const char* path);  // follows a link
    static JnBool isEmptyDir(const char* path);
    // Empties the directory dir/name, or unlinks it when it is no directory;
    // a missing entry counts as removed. On failure appends to errorText.
    static JnBool rmRF(JnString dir, JnString name, JnString& errorText);
    static int my_mkdirp(JnString path, unsigned long mode);  // 0, or -1 on failure
    // Moves fromDir/name to toDir/name, replacing what is there.
    static JnBool myMvF(const char* name, const char* fromDir, const char* toDir,
                        BxErrorList& errors, char fatal);

    // The rename behind every move; tests replace it to make a move fail.
    typedef int (*RenameFunction)(const char* from, const char* to);
    static RenameFunction setRenameFunction(RenameFunction rename);  // null restores rename(2)

    //===------------------------------------------------------------------===//
    // Packaging database. Implementations are in Database.cpp.
    //===------------------------------------------------------------------===//

    JnBool writeTo(const JnString& path, BxErrorList& errors) const;
    JnBool readFrom(const JnString& path, BxErrorList& errors);
    static void prefetchPart(const BxPart* part);  // before its fields are read
    JnAttributeDict* createDB() const;
    template <typename Sink> void storeDB(Sink& db) const;
    template <typename Sink> void storeValuesOf(Sink& db, BxPart* part, JnType type, int& index) const;
    // Tests write the database through the whole dictionary, the reference
    // that the streamed text must equal; false streams it again.
    static void setDatabaseBuiltWhole(JnBool whole);
    JnBool setupFromDB(const JnAttributeDict* db, BxErrorList& errors);
    BxPart* partFromId(const JnAttributeDict* dict, int attrId, int index,
                       BxErrorList& errors) const;

    //===------------------------------------------------------------------===//
    // Debugging dump. Implementations are in Dump.cpp.
    //===------------------------------------------------------------------===//

    JnString toString() const;

private:
    friend class BxEngine;  // the facade reads and writes happiness directly

    BxEngineRep(const BxEngineRep&) = delete;
    BxEngineRep& operator=(const BxEngineRep&) = delete;

    // Registry lookups behind findPart and getPart.
    static JnBool isGenPart(const BxPart* part);
    BxPart* findPartByKey(const char* keyText) const;
    QuorlUrl* makeRegistryKey(const QuorlUrl* url, JnBool trusted, bool* memorable) const;
    BxPart* newLocalRealPart(QuorlUrl* key, BxPartID id) const;
    static BxRealPath rememberedRealPath(void* memo, const char* path, std::string& real);
    BxPart* rememberedPart(const QuorlUrl* url, JnBool trusted) const;
    BxPart* lookUpPart(const QuorlUrl* url, JnBool trusted, std::unique_ptr<QuorlUrl>& key,
                       bool& memorable) const;
    void rememberPart(const QuorlUrl* url, bool memorable, BxPart* part) const;
    const std::string* refMemoKey(const BxPart* from, const char* ref) const;
    void forgetRefTargets() const;
    void noteReach(const BxPart* part, const QuorlUrl* url);

    // During a pass (discovery, packaging) the part that each URL text names
    // and the real path of each directory are remembered: documents are
    // referred to many times, and the file system does not change under one
    // pass (so do the registrations chosen for a file type, until one is
    // added). Parts are remembered for URLs whose key needs no file system
    // (remote ones) and for local files that exist; a registered part stays
    // the answer for its key, since parts never leave the registry.
    // It also holds the callbacks that handlers asked for at the end of the
    // pass (callAtPassEnd), in the order asked.
    struct PassMemo {
        DocumentTable parts;  // by the document form of the URL looked up
        std::unordered_map<std::string, std::string> realDirs;
        // The real path and modification time of the file that the last
        // look-up found by its lstat; empty when it found none so.
        std::string statedFile;
        long statedTime = 0;
        std::unordered_map<std::string, int> registrations;  // type name -> handlers
        std::vector<std::pair<BxPassEndCB, void*>> atEnd;
        // getPackageTo's answers: a part's place in the scratch stage is
        // asked for by the directory pass and again by its handler.
        std::unordered_map<const BxPart*, std::unique_ptr<QuorlUrl>> packageTo;
        // While the directory pass places the parts (placing), before any
        // file is written, what the folders of those places hold, read once,
        // so that a place where no file is yet takes no look-up of its own;
        // read again once the pass has made a folder (stageChanges counts
        // them).
        bool placing = false;
        struct Listing {
            size_t change = 0;     // stageChanges when read
            bool read = false;     // false: the folder could not be read
            bool missing = false;  // no such folder
            std::unordered_set<std::string> names;
        };
        std::unordered_map<std::string, Listing> stageFolders;
        size_t stageChanges = 0;
        // patchRef's parts and relative paths, in the packaging pass only:
        // during discovery parts, aliases and output paths still change.
        PatchMemo patches;
        // addRef's targets by what a reference's resolution depends on and
        // its text (refMemoKey): many documents of a folder refer to the
        // same files with the same texts. Emptied when the trusted prefixes
        // change.
        std::unordered_map<std::string, BxPart*> refTargets;
        std::string refKey;  // the key being looked up, kept for its buffer
        MemoGauge refGauge;
        // The entry that the last look-up made for want of one, which
        // rememberRefTarget fills, when refEntryMade.
        std::unordered_map<std::string, BxPart*>::iterator refEntry;
        bool refEntryMade = false;
    };
    mutable std::unique_ptr<PassMemo> passMemo;

    // Keeps a memo for the life of one pass; a nested pass shares it.
    class PassScope {
    public:
        explicit PassScope(const BxEngineRep& rep) : rep_(rep), owner_(!rep.passMemo)
        {
            if (owner_)
                rep_.passMemo.reset(new PassMemo);
        }
        ~PassScope()
        {
            if (owner_)
                rep_.passMemo.reset();
        }
        // Runs the pass-end callbacks, the outermost pass's scope only; a
        // callback may ask for another.
        void finish(BxErrorList& errors) const
        {
            if (!owner_)
                return;
            std::vector<std::pair<BxPassEndCB, void*>>& atEnd = rep_.passMemo->atEnd;
            for (size_t k = 0; k < atEnd.size(); ++k)
                atEnd[k].first(rep_.engine, errors, atEnd[k].second);
            atEnd.clear();
        }
        PassScope(const PassScope&) = delete;
        PassScope& operator=(const PassScope&) = delete;

    private:
        const BxEngineRep& rep_;
        bool owner_;
    };

    // Package directory helpers.
    JnBool readDbAndPrefs(JnString dir, BxErrorList& errors);
    JnBool makeBackupDir(BxErrorList& errors);
    JnBool removeBackupDir(BxErrorList& errors, JnBool& committed);
    JnBool writeHappiness(const char* path, BxErrorList& errors);
    JnBool readHappiness(char& happy, const char* path, BxErrorList& errors);
    struct SaveMoves;
    static JnBool recoverInterruptedSave(const char* pkgDir, BxErrorList& errors);
    void undoSaveMoves(const SaveMoves& moves, BxErrorList& errors);
    void flushScratchCopy() const;

    // Handler helpers.
    int findRegistration(const char* type) const;

    // Packaging helpers.
    static BxRealPath listedRealPath(void* memo, const char* path, std::string& real);
    QuorlUrl* makeOutputUrl(const JnString& path) const;
    JnBool makeOutputDirectories(BxErrorList& errors,
                                 std::unordered_set<const BxPart*>& refused);
    void runPackageHandler(BxPart* part, BxErrorList& errors, BxProgressCB progress,
                           void* progressData, int level);
    PatchMemo::Context* patchContext(const BxPart* from, const char* ref, JnBool trusted) const;
    void rememberPatch(PatchMemo::Context& context, std::string_view key, const char* fragment,
                       const QuorlUrl& resolved, const BxPart* to) const;
    void rememberedRemap(const BxPart* from, const PatchMemo::Reached& reached, const char* fragment,
                         JnString& out) const;

    // Mapping and naming helpers.
    BxMappingTree* currentMappingTree();
    int holderBefore(int id, int limit) const;
    bool isReservedAfter(int id, int i) const;
    void setOutputPathAt(BxPart* part, int i, int id, const std::string& path);

    // Discovery helpers.
    void addPartToQ(BxPart* part);
    void queueTargetsOf(const BxPart* part);
    void runDiscoverHandler(BxPart* part, BxErrorList& errors, BxProgressCB progress,
                            void* progressData, int level);
    void reportPartsInPkgDir(BxErrorList& errors) const;
    void reportPartsReachedTwice(BxErrorList& errors) const;
    void indexGenPart(BxPart* part);
    void indexGenPartRef(const BxPart* part, const BxRef* ref);
    static void genPartReferenceAdded(void* engine, BxPart* part, const BxRef* ref);
    BxPart* makeGenPart(BxRef** refs, const char* name);

    // ---- fields, in their fixed order -------------------------------------

    BxEngine* engine;  // the facade; what host code is given
    BxEngine::State state;
    char* pkgDir;  // ends with "/" once set; malloc'ed
    BxPart* currentPart;
    JnDict parts;  // id -> part; owns the parts
    Vector<BxPart> roots;
    BxPartID nextId;
    JnBool happiness;
    BxMappingTree* mappingTree;
    BxMappingTree* trustTree;  // every trusted prefix, mapped to "."
    Vector<JnString> trustMes;  // owns its strings
    JnBool autoDupHandling;
    BxEngine::DefaultMappingType defaultMappingType;
    BxEngine::ScratchDisposition scratchDisposition;
    BxRemoveBackupCB backupRemover = nullptr;  // null: the save removes its backup itself
    void* backupRemoverData = nullptr;
    BxSavePrefsCB savePrefsCB;
    void* savePrefsData;
    BxRestorePrefsCB restorePrefsCB;
    void* restorePrefsData;
    BxGetPrefsCB getPrefsCB;
    void* getPrefsData;
    BxSetPrefsCB setPrefsCB;
    void* setPrefsData;
    JnVoidList handlerTypes;  // malloc'ed type names
    JnVoidList discoverCBs;
    JnVoidList discoverData;
    JnVoidList packageCBs;
    JnVoidList packageData;
    Vector<BxPart> queue;  // discovery order; owns nothing
    Vector<QuorlUrl> mapFroms;  // owns its URLs
    Vector<QuorlUrl> mapTos;    // owns its URLs; parallel to mapFroms

    // ---- lookup indexes ---------------------------------------------------
    //
    // Parts are never unregistered and their URLs never change, so the first
    // non-generated part registered under a URL text stays the answer of
    // findPart for that text. addPart is the only way into the registry and
    // keeps the indexes current.

    std::unordered_map<std::string, BxPart*> partsByUrl;
    unsigned long queueRound = 0;  // the round of the current queue (see addPartToQ)

    // mapFroms' texts -> positions; the tree is stale after a replacement or
    // a removal until currentMappingTree builds it again.
    std::unordered_map<std::string, int> mappingIndex;
    bool mappingTreeStale = false;
    std::unordered_set<std::string> trustSet;  // the texts of trustMes

    // Generated parts in registration order. Each one's references are
    // indexed by target as they are added (BxPart tells its engine), so a
    // search examines only the parts that refer to a template's target.
    std::vector<BxPart*> genParts;
    // target part -> ascending positions in genParts of the generated parts
    // that refer to it.
    std::unordered_map<const BxPart*, std::vector<size_t>> genPartsByTarget;
    mutable size_t firstWithoutRefs = 0;  // no generated part before it lacks references

    std::unordered_set<const BxPart*> rootSet;  // membership of roots

    // Local files that getPart reached again from another folder than the
    // one they were first reached from: part -> the first such URL's text.
    std::unordered_map<const BxPart*, std::string> reachedAgainAs;

    // During the naming pass: the queue positions that hold each output path
    // now, the kinds of the queue's parts (Naming.cpp), and per clash name
    // the last "__n" number reached.
    OutputIndex outputIndex;
    std::vector<unsigned char> namingKinds;
    std::unordered_map<std::string, int> clashCounters;
};

#endif

/// @file
/// BxPacker.h - the base class from which a host writes the handler for one
/// document type.
#ifndef BX_PACKER_H
#define BX_PACKER_H

#include <BxEngine.h>
#include <JnBasic.h>
#include <JnString.h>

class BxErrorList;
class BxPart;
class QuorlUrl;

/// The base class from which a host writes the handler for one document type.
///
/// A discover handler (BxDiscoverCB) constructs an object of a subclass with
/// the arguments the engine gave it and calls doDiscover; the subclass reads
/// the document in discoverFile and reports each reference it finds with
/// addRef. A package handler (BxPackageCB) does the same with doPackage; the
/// subclass writes the packaged copy in packageFile, asking patchRef what each
/// reference becomes. File paths handed to the subclass are file-system paths
/// (percent escapes of the URL decoded). An object serves one handler call: it
/// learns its part from the engine's current part when it is constructed.
class BxPacker {
public:
    /// A discover handler passes its engine as both engine and constEngine; a
    /// handler holding only a const engine passes null as engine. The other
    /// arguments are the handler's own, passed on.
    BxPacker(BxEngine* engine, const BxEngine* constEngine, BxErrorList& errors,
             BxProgressCB progress, void* progressData, int level);
    virtual ~BxPacker();

    /// Calls discoverFile with the path the engine gives for reading the part.
    virtual JnBool doDiscover();
    /// Calls packageFile with the paths the engine gives for reading the part
    /// and for writing its packaged copy.
    virtual JnBool doPackage();

    /// Reads the document at fromPath and reports each reference with addRef;
    /// toPath is null during discovery.
    virtual JnBool discoverFile(const char* fromPath, const char* toPath) = 0;
    /// Writes the packaged form of the document at fromPath to toPath.
    virtual JnBool packageFile(const char* fromPath, const char* toPath) = 0;

    BxEngine* getEngine() const;             ///< The changeable engine, or null in a package handler.
    const BxEngine* getConstEngine() const;  ///< engine when set, else constEngine.

    /// Reports that from refers to ref, resolved against from's reached URL
    /// (BxPart::getReachedUrl) unless ref lies under a trusted prefix as
    /// written; flags are BxRef::Flags bits.
    /// Empty and immediate-data references add nothing and answer true; a
    /// reference that names no part the engine can make is reported as a FATAL
    /// error and answers false.
    JnBool addRef(BxPart* from, const char* ref, int flags);
    JnBool addRef(const char* ref, int flags);  ///< As above, from this object's part.

    /// What ref, as written in from, must become in from's packaged copy. True
    /// when out holds the replacement. False for an empty ref (out unchanged),
    /// for an immediate-data URL (out holds it as written), and for a reference
    /// that cannot be remapped (out empty, a FATAL error reported).
    JnBool patchRef(BxPart* from, const char* ref, JnString& out);
    JnBool patchRef(const char* ref, JnString& out);  ///< As above, from this object's part.

    /// A progress report one level below the pass's own reports.
    void progress(int index, int last);

    /// msg, translated, used as a printf format for the six texts; a null text
    /// counts as empty.
    static JnString TwoStringMsg(const char* msg, const char* s1, const char* s2, const char* s3,
                                 const char* s4, const char* s5, const char* s6);

protected:
    BxPart* part;          ///< The engine's current part at construction; not owned.
    /// That part's URL; not owned. Its references resolve against
    /// part->getReachedUrl(), where the engine reached it.
    const QuorlUrl* url;
    BxErrorList& errors;   ///< Every diagnostic of this object goes here.
    BxEngine* engine;      ///< The changeable engine, or null.
    const BxEngine* constEngine;  ///< The engine as the handler was given it.
    BxProgressCB progressCB;      ///< The pass's progress callback, or null.
    void* progressData;           ///< The progress callback's data.
    int level;                    ///< The pass's progress level; progress() reports one level below.

private:
    BxPacker(const BxPacker&) = delete;
    BxPacker& operator=(const BxPacker&) = delete;
};

#endif

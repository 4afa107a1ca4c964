/// @file
/// BxWebHandlers.h - handlers that package web pages with the engine: HTML,
/// CSS, SVG and XHTML documents have their references followed and
/// rewritten, every other file is copied as it is.
///
/// A host makes one BxWebContext for a run, registers the handlers on its
/// engine with bxRegisterWebHandlers, and drives discovery and packaging as
/// usual. The context keeps what the handlers learn on the way: the scan of
/// each document, so that packaging does not parse it again, and the
/// references that were broken in the original documents already, which are
/// reported as warnings (errors with strict), left as written in the copies,
/// and listed for the host's report.
///
/// What a document's references become: a local file that exists is a part
/// of the package and its reference is rewritten to the packaged copy; a
/// remote http(s) reference is reported to the engine as a remote part and
/// stays as written; other schemes (mailto:, data:, javascript:, ...), bare
/// fragments and "file" URLs naming another host stay as written and are not
/// reported. References under one of the engine's trusted prefixes are
/// reported as written and stay so. A `<base href>` is honoured when resolving
/// (BxRefResolver says how) and becomes "./" in the copy, so every reference
/// of the copy resolves against the copy itself (relative references that
/// the base made remote are written out absolute). A reference that already
/// says what it must say keeps its bytes.
///
/// Documents are read in their encodings as a browser reads them
/// (BxRefScan::scanDocument; a style sheet that declares none is read in the
/// encoding of the first document in another encoding than UTF-8 that brings
/// it to discovery), so a reference names the file the browser asks for,
/// and its new text is written in the document's encoding. A document that
/// declares an encoding that can't be read is a warning, and is read as
/// UTF-8.
#ifndef BX_WEB_HANDLERS_H
#define BX_WEB_HANDLERS_H

#include "BxRefScan.h"
#include "BxWebExport.h"

#include <BxEngine.h>
#include <JnBasic.h>

#include <cstddef>
#include <string>
#include <vector>

class BxErrorList;

/// What the handlers follow and how hard they take a broken reference.
struct BxWebOptions {
    /// Follow the hyperlinks of a and area elements and the actions of forms
    /// (and of SVG a). Off, they are not reported to the engine and stay as
    /// written unless their target is a part of the package anyway.
    bool followLinks = true;
    /// A broken local reference is a FATAL error instead of a WARNING.
    bool strict = false;
    /// How many threads work for the handlers: the host's own and threads - 1
    /// workers. In discovery they read and scan, while discovery goes on, the
    /// web documents that the documents discovered so far refer to;
    /// in packaging they put the new references into each document's bytes,
    /// write the copies and copy the other files, while the host's thread
    /// asks the engine about the next documents. The workers touch no engine
    /// object; what the passes find, write and report is the same with any
    /// number (a write or copy that fails is reported at the end of the
    /// packaging pass, in the order of the parts). 1 (or less): no workers.
    int threads = 1;
    /// Packaging into a package that holds an earlier result (see
    /// BxWebContext::usePackage): a source is the same as before when its
    /// SHA-256 is, instead of its device, inode, size, modification time and
    /// permission bits. Every source is then read.
    bool checksum = false;
};

/// A reference to a local file that the original document already misses.
struct BxBrokenRef {
    std::string document;      ///< the document's URL
    std::string reference;     ///< the reference as a URL text (entities and escapes decoded)
    std::string target;        ///< the file-system path it names
    int line = 0;              ///< where the reference is written, counting from 1
    size_t offset = 0;         ///< and its byte offset in the document
    bool isDirectory = false;  ///< the target exists but is a directory
    bool isSpecial = false;    ///< the target exists but is no file to copy: a device, a pipe, a socket
};

/// What BxWebContext::refreshSavedPackage found and did.
struct BxRefreshResult {
    /// What became of the saved package.
    enum Outcome {
        UP_TO_DATE,  ///< nothing had changed; nothing was written
        REFRESHED,   ///< changed files were packaged again in place, and the record with them
        NEEDS_RUN,   ///< a change only the passes can take in; nothing was written
        FAILED       ///< a write failed: what was written is whole, and the next run packages it again
    };
    Outcome outcome = NEEDS_RUN;         ///< what became of it
    std::string why;                     ///< NEEDS_RUN and FAILED: the first reason found
    std::vector<std::string> refreshed;  ///< REFRESHED: the sources packaged again, sorted
    std::vector<std::string> sources;    ///< UP_TO_DATE and REFRESHED: every source of the package, sorted
};

/// The handlers' data for one run: options, scans and broken references.
/// With BxWebOptions::threads above 1 it also holds the worker threads, from
/// the first document discovered until the first one packaged, clearCache,
/// setOptions or its own end, and in packaging from the first document
/// packaged until the end of the pass. Its functions are for one thread at
/// a time: the host's, or between passes one that the host hands it to
/// while neither the host nor the engine uses it.
class BXWEB_API BxWebContext {
public:
    /// A context for a run with the given options; no worker runs yet.
    explicit BxWebContext(const BxWebOptions& options = BxWebOptions());
    /// Stops the workers; the scans and broken references go.
    ~BxWebContext();

    /// The options the handlers follow.
    const BxWebOptions& getOptions() const;
    /// Options for what comes next; the workers stop, and start again as
    /// the new number of threads says.
    void setOptions(const BxWebOptions& options);

    /// Every broken reference that discovery met, in the order it met them.
    const std::vector<BxBrokenRef>& getBrokenRefs() const;

    /// How many documents have been parsed: once each by discovery (here or
    /// by a worker), again in packaging only for a file that changed in
    /// between.
    int getScanCount() const;

    /// Forgets the scans (the broken references stay) and stops the workers.
    void clearCache();

    /// @name Packaging again
    /// A run that packages into a package holding an earlier result takes
    /// an output over from the saved stage, as a hard link (a copy where none
    /// can be made), when its source, its output path and what its
    /// references become are all as that result had them, and the saved file
    /// is still the one packaged then; a document whose source is the same
    /// is not parsed again either. What decides it is the record that each
    /// run leaves, which the host keeps with the package. Every output that
    /// is written is a new file, never one written into: an output taken
    /// over shares its inode with the saved one.
    /// @{

    /// Uses the record at recordPath of the package whose saved stage is
    /// savedStage, for packaging into scratchStage (directories without a
    /// trailing "/"), comparing sources as getOptions().checksum says; call
    /// it after setOptions. A missing record, or one of another version,
    /// is no error: then nothing is taken over. False with why when the
    /// record cannot be read.
    bool usePackage(const char* recordPath, const char* savedStage, const char* scratchStage, std::string& why);
    /// Writes the record of what this context packaged to path, as a new
    /// file renamed over it. False with why when it cannot.
    bool writeRecord(const char* path, std::string& why) const;
    /// The output path that the record in use gave the file at sourcePath
    /// (as a handler is given it), or null; for a host that keeps the names
    /// of a package (BxPart::setOutputPath before the output locations).
    const char* getSavedOutputPath(const char* sourcePath) const;
    /// False when getSavedOutputPath answers null for every path: no record
    /// is in use, or it names no file.
    bool hasSavedOutputPaths() const;
    /// The host's own text for the record that writeRecord writes: what a
    /// later run needs to know of this one.
    void setRecordNote(const std::string& note);
    /// The host's text in the record in use; "" when there is none.
    const std::string& getSavedRecordNote() const;
    /// Brings the saved stage of the record in use up to date in place,
    /// without the engine, when nothing that the passes would look at has
    /// changed but the bytes of files that are only copied and of documents
    /// whose references are still the same (texts, roles, lines, order):
    /// their outputs are written again, all of them first into a folder made
    /// in workFolder (on the saved stage's file system), then each renamed
    /// over the saved one; then the record is written to recordPath. A
    /// write that fails leaves the saved stage as it was. Every source,
    /// every path a document refers to, and every output in the saved stage
    /// is looked at (by getOptions().threads threads); the saved stage must
    /// hold nothing else. Call it after usePackage, instead of the passes;
    /// it compares stamps, never content, so with checksum on it always
    /// answers NEEDS_RUN. The host checks that what it set up the engine
    /// with is the same as the last time.
    BxRefreshResult refreshSavedPackage(const char* recordPath, const char* workFolder);
    /// @}

private:
    friend class BxWebPacker;
    struct BXWEB_LOCAL Rep;

    BxWebContext(const BxWebContext&) = delete;
    BxWebContext& operator=(const BxWebContext&) = delete;

    Rep* rep_;
};

/// Registers on engine, each pair with context as its data: "text/html"
/// HTML, "text/css" CSS, "image/svg+xml" SVG, "application/xhtml+xml" XHTML
/// and "*" copying. True when all five were registered; a type that had
/// handlers before keeps them.
BXWEB_API JnBool bxRegisterWebHandlers(BxEngine& engine, BxWebContext& context);

/// Registers on engine, for "*", the handlers that copy a file as it is: no
/// references, the same bytes and permission bits. For a host that packages
/// documents of its own types and needs only copies of everything else.
/// False when "*" had handlers before; they stay.
BXWEB_API JnBool bxRegisterCopyHandler(BxEngine& engine);

/// The format whose handlers bxRegisterWebHandlers gives files of a MIME
/// type: that of the first of the type and its super types that is one of
/// the four. False for the types whose files are only copied.
BXWEB_API JnBool bxWebFormatOfType(const char* type, BxRefFormat& format);

/// @name Handler functions
/// For hosts that register them under other types; their data is a
/// BxWebContext*. The copying pair checks in discovery that the file can be
/// read and copies its bytes and permission bits in packaging.
/// @{

/// Discovers the references of the current part as an HTML document.
BXWEB_API JnBool bxDiscoverHtml(BxEngine* engine, BxErrorList& errors, void* context, BxProgressCB progress,
                          void* progressData, int level);
/// Writes the current part's packaged copy as an HTML document with its references rewritten.
BXWEB_API JnBool bxPackageHtml(const BxEngine* engine, BxErrorList& errors, void* context, BxProgressCB progress,
                          void* progressData, int level);
/// Discovers the references of the current part as a CSS style sheet.
BXWEB_API JnBool bxDiscoverCss(BxEngine* engine, BxErrorList& errors, void* context, BxProgressCB progress,
                          void* progressData, int level);
/// Writes the current part's packaged copy as a CSS style sheet with its references rewritten.
BXWEB_API JnBool bxPackageCss(const BxEngine* engine, BxErrorList& errors, void* context, BxProgressCB progress,
                          void* progressData, int level);
/// Discovers the references of the current part as an SVG document.
BXWEB_API JnBool bxDiscoverSvg(BxEngine* engine, BxErrorList& errors, void* context, BxProgressCB progress,
                          void* progressData, int level);
/// Writes the current part's packaged copy as an SVG document with its references rewritten.
BXWEB_API JnBool bxPackageSvg(const BxEngine* engine, BxErrorList& errors, void* context, BxProgressCB progress,
                          void* progressData, int level);
/// Discovers the references of the current part as an XHTML document.
BXWEB_API JnBool bxDiscoverXhtml(BxEngine* engine, BxErrorList& errors, void* context, BxProgressCB progress,
                          void* progressData, int level);
/// Writes the current part's packaged copy as an XHTML document with its references rewritten.
BXWEB_API JnBool bxPackageXhtml(const BxEngine* engine, BxErrorList& errors, void* context, BxProgressCB progress,
                          void* progressData, int level);
/// Checks that the current part can be read; it has no references.
BXWEB_API JnBool bxDiscoverCopy(BxEngine* engine, BxErrorList& errors, void* context, BxProgressCB progress,
                          void* progressData, int level);
/// Copies the current part's bytes and permission bits to its packaged location.
BXWEB_API JnBool bxPackageCopy(const BxEngine* engine, BxErrorList& errors, void* context, BxProgressCB progress,
                          void* progressData, int level);
/// @}

#endif

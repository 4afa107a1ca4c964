// Refresh.h - bringing a saved package up to date in place, without the
// engine, when what changed since its record cannot change what any
// reference means: the bytes of files that are only copied, and the bytes of
// documents whose references stay the same (the same texts, roles and lines,
// in the same order), wherever they now lie in the document.
//
// Everything else a run of the passes would look at must be as recorded:
// every source's stamp, every path a document refers to (a file by its real
// path, a folder, nothing), every output in the saved stage, and nothing
// else in that stage. The new outputs are all written aside first, so that a
// write that fails leaves the saved stage as it was; then each is renamed
// over the old one, and the record follows, so that an interrupted refresh
// leaves outputs that the next run sees as changed.
// Not installed; not API.
#ifndef BX_WEB_REFRESH_H
#define BX_WEB_REFRESH_H

#include "BxWebHandlers.h"
#include "Reuse.h"

#include <string>

namespace bxweb {

// Refreshes the saved stage of the record that reuse has opened, and writes
// the record to recordPath when it did; threads look at the files, and the
// new outputs are written in a folder made in workFolder first.
BxRefreshResult refreshSaved(Reuse& reuse, int threads, const std::string& recordPath,
                             const std::string& workFolder);

// Whether two scans of a document find the same references but for where
// they lie.
bool sameRefsBarOffsets(const std::vector<BxFoundRef>& a, const std::vector<BxFoundRef>& b);

}  // namespace bxweb

#endif

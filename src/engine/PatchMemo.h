// PatchMemo.h - what the references of packaged documents become, remembered
// for one packaging pass. Not API.
//
// Packaging asks once for every reference of every document, and documents
// share most of their references (navigation, style sheets, images). A
// reference resolves against the URL its document was reached by, but reads
// that URL only in part: not at all when it has a scheme, up to the last "/"
// of the path when it is a relative path (wholly when it has no path, as
// "#a": such a reference is not remembered), and keeps its fragment as
// written. So the part a reference reaches is kept under the reference's text
// up to the fragment, in the context of what its resolution reads.
#ifndef BX_PATCH_MEMO_H
#define BX_PATCH_MEMO_H

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

class BxPart;

struct PatchMemo {
    // What a reference's resolved URL leads to: the part (aliases followed),
    // and what follows the URL's path up to the fragment, to be appended to
    // the path that leads to the part.
    struct Reached {
        const BxPart* target = nullptr;
        std::string suffix;  // ";params", "?query", each as present
    };

    // References by their text up to the fragment, in one context of
    // resolution.
    class Context {
    public:
        const Reached* find(std::string_view ref) const
        {
            auto found = byText_.find(ref);
            return found == byText_.end() ? nullptr : &found->second;
        }
        void insert(std::string_view ref, Reached reached)
        {
            texts_.emplace_back(ref);
            byText_.emplace(texts_.back(), std::move(reached));
        }

    private:
        std::deque<std::string> texts_;  // the keys' storage, which never moves
        std::unordered_map<std::string_view, Reached> byText_;
    };

    Context alone;     // references under a trusted prefix, resolved alone
    Context absolute;  // references with a scheme, which read no base
    // Relative paths, by what their resolution reads of the base (see
    // patchContext in Packaging.cpp).
    std::unordered_map<std::string, Context> folders;

    // What the document asked for last uses, found as its references need
    // them: they come in a row.
    const BxPart* document = nullptr;
    Context* folderContext = nullptr;
};

#endif

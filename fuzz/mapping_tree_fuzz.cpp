// mapping_tree_fuzz.cpp - libFuzzer target that checks BxMappingTree against
// a plain model of its rules.
//
// The input's first byte says whether the tree starts with crowded nodes (so
// that the index of a node's children is used); then comes a list of
// operations on the tree: add a mapping, remove one,
// apply the tree to a URL (with and without the texts of the mapping used),
// prune, remove all mappings. The URLs are built from a few short components
// so that froms, URLs and one another's prefixes meet often. The model keeps
// the mappings as a list keyed by the chain of node keys a from addresses,
// and beside it the nodes the tree holds, only for the texts that mappingFrom
// rebuilds from them. The target traps on the first difference.
#include <BxMappingTree.h>
#include <JnString.h>
#include <QuorlUrl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

void require(bool holds)
{
    if (!holds)
        __builtin_trap();
}

typedef std::optional<std::string> Text;  // nullopt: the component is absent

const char* textOf(const Text& text)
{
    return text ? text->c_str() : nullptr;
}

Text textFrom(const char* text)
{
    return text ? Text(text) : std::nullopt;
}

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool atEnd() const { return at_ >= size_; }
    unsigned next() { return at_ < size_ ? data_[at_++] : 0; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A URL of up to three path components, with or without a scheme, a netloc, a
// leading and a trailing "/"; with extras, it may carry params, a query and a
// fragment too. The component "" makes an empty segment ("a//b").
std::unique_ptr<QuorlUrl> makeUrl(Reader& in, bool extras)
{
    static const char* const schemes[] = {nullptr, "f", "g"};
    static const char* const netlocs[] = {nullptr, "", "n"};
    static const char* const components[] = {"a", "b", "a.w", ".", ""};
    const unsigned shape = in.next();
    const unsigned pathShape = in.next();
    std::string path = (shape / 9) % 2 ? "/" : "";
    const unsigned count = pathShape % 4;
    for (unsigned i = 0; i < count; ++i)
        path += std::string(i ? "/" : "") + components[in.next() % 5];
    if (count > 0 && (pathShape / 4) % 2)
        path += "/";
    const unsigned extra = extras ? in.next() : 0;
    return std::make_unique<QuorlUrl>(schemes[shape % 3], netlocs[(shape / 3) % 3],
                                      path.empty() ? nullptr : path.c_str(), extra & 1 ? "p" : nullptr,
                                      extra & 2 ? "q" : nullptr, extra & 4 ? "f" : nullptr);
}

// One level of the chain of nodes that a URL addresses.
struct Level {
    std::string key;      // what tells this node from its siblings
    bool isSegment;
    std::string segment;  // the segment as the URL spells it
};

// Segments equal but for one trailing "/" address one node, so a segment's
// key drops that "/" ("/" itself keys as "").
std::vector<Level> chainOf(const QuorlUrl& url)
{
    std::vector<Level> chain;
    if (url.scheme)
        chain.push_back({std::string("s") + url.scheme, false, ""});
    if (url.netloc)
        chain.push_back({std::string("n") + url.netloc, false, ""});
    for (const char* rest = url.path; rest && *rest;) {
        const char* slash = std::strchr(rest, '/');
        const size_t length = slash ? static_cast<size_t>(slash - rest) + 1 : std::strlen(rest);
        std::string segment(rest, length);
        std::string key = "p" + (segment.back() == '/' ? segment.substr(0, length - 1) : segment);
        chain.push_back({key, true, segment});
        rest += length;
    }
    return chain;
}

typedef std::vector<std::string> NodeKey;  // the keys of a chain, from the root down

NodeKey keyOf(const std::vector<Level>& chain, size_t levels)
{
    NodeKey key;
    for (size_t i = 0; i < levels; ++i)
        key.push_back(chain[i].key);
    return key;
}

bool isPrefix(const NodeKey& prefix, const NodeKey& key)
{
    return prefix.size() <= key.size() && std::equal(prefix.begin(), prefix.end(), key.begin());
}

class Model {
public:
    void add(const QuorlUrl& from, const QuorlUrl& to)
    {
        const std::vector<Level> chain = chainOf(from);
        for (size_t level = 1; level <= chain.size(); ++level) {
            const NodeKey key = keyOf(chain, level);
            if (nodes_.count(key))
                continue;
            // A segment node that gets its first child becomes a directory.
            auto parent = nodes_.find(keyOf(chain, level - 1));
            if (parent != nodes_.end() && !parent->second.empty() && parent->second.back() != '/')
                parent->second += "/";
            nodes_[key] = chain[level - 1].segment;
        }
        const NodeKey key = keyOf(chain, chain.size());
        Mapping* mapping = find(key);
        if (!mapping) {
            mappings_.emplace_back();
            mapping = &mappings_.back();
            mapping->key = key;
        }
        mapping->scheme = textFrom(from.scheme);
        mapping->netloc = textFrom(from.netloc);
        mapping->isSegment = !chain.empty() && chain.back().isSegment;
        mapping->to = std::make_unique<QuorlUrl>(to);
    }

    bool remove(const QuorlUrl& from)
    {
        const std::vector<Level> chain = chainOf(from);
        const NodeKey key = keyOf(chain, chain.size());
        for (size_t i = 0; i < mappings_.size(); ++i) {
            if (mappings_[i].key == key) {
                mappings_.erase(mappings_.begin() + static_cast<long>(i));
                prunePending_ = true;
                return true;
            }
        }
        return false;
    }

    // Whether the tree still leads to a mapping, or was not examined.
    bool prune()
    {
        if (!prunePending_)
            return true;
        for (auto node = nodes_.begin(); node != nodes_.end();) {
            bool used = false;
            for (const Mapping& mapping : mappings_)
                used = used || isPrefix(node->first, mapping.key);
            node = used ? std::next(node) : nodes_.erase(node);
        }
        prunePending_ = false;
        return !mappings_.empty();
    }

    // The mappings below the root go, the root's own stays.
    void removeAll()
    {
        for (size_t i = mappings_.size(); i-- > 0;) {
            if (!mappings_[i].key.empty())
                mappings_.erase(mappings_.begin() + static_cast<long>(i));
        }
        nodes_.clear();
    }

    // The deepest mapping on the URL's own chain wins; the root is never
    // looked at, and the matched length counts the URL's segments up to it.
    std::unique_ptr<QuorlUrl> apply(const QuorlUrl& url, std::string* mappingFrom, std::string* mappingTo)
    {
        prune();
        const std::vector<Level> chain = chainOf(url);
        const Mapping* best = nullptr;
        size_t bestLength = 0;
        size_t consumed = 0;
        for (size_t level = 1; level <= chain.size(); ++level) {
            if (chain[level - 1].isSegment)
                consumed += chain[level - 1].segment.size();
            if (const Mapping* mapping = find(keyOf(chain, level))) {
                best = mapping;
                bestLength = consumed;
            }
        }
        if (!best)
            return nullptr;

        if (mappingFrom) {
            std::string fullPath;
            NodeKey prefix;
            for (const std::string& level : best->key) {
                prefix.push_back(level);
                if (level[0] == 'p')
                    fullPath += nodes_.at(prefix);
            }
            const QuorlUrl from(textOf(best->scheme), textOf(best->netloc),
                                fullPath.empty() ? nullptr : fullPath.c_str(), nullptr, nullptr, nullptr);
            *mappingFrom += from.text;
        }
        const QuorlUrl& to = *best->to;
        if (mappingTo)
            *mappingTo += to.text;

        const char* netloc = to.scheme && !to.netloc ? url.netloc : to.netloc;
        if (!best->isSegment && !to.path)
            return std::make_unique<QuorlUrl>(to.scheme, netloc, url.path, nullptr, nullptr, nullptr);
        std::string path = to.path ? to.path : "";
        std::string rest = url.path ? std::string(url.path).substr(bestLength) : "";
        if (!rest.empty()) {
            if (path.empty() || path.back() != '/')
                path += "/";
            if (rest[0] == '/')
                rest.erase(0, 1);
            path += rest;
        }
        return std::make_unique<QuorlUrl>(to.scheme, netloc, path.empty() ? nullptr : path.c_str(), nullptr,
                                          nullptr, nullptr);
    }

private:
    struct Mapping {
        NodeKey key;
        Text scheme;
        Text netloc;
        bool isSegment = false;
        std::unique_ptr<QuorlUrl> to;
    };

    Mapping* find(const NodeKey& key)
    {
        for (Mapping& mapping : mappings_) {
            if (mapping.key == key)
                return &mapping;
        }
        return nullptr;
    }

    std::vector<Mapping> mappings_;
    std::map<NodeKey, std::string> nodes_;  // the segment's text; empty for a scheme or host node
    bool prunePending_ = false;
};

bool sameResult(const QuorlUrl* a, const QuorlUrl* b)
{
    if (!a || !b)
        return a == b;
    return std::strcmp(a->text, b->text) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in(data, size);
    BxMappingTree tree;
    Model model;
    // Crowded nodes: the tree keeps an index of the children of a node that
    // has many, and lookups must answer as a scan of them would.
    if (in.next() & 1) {
        for (int i = 0; i < 20; ++i) {
            const std::string n = std::to_string(i);
            for (const std::string& text : {"c" + n + ":", "f://h" + n + "/", "f:/s" + n, "f://n/d" + n + "/",
                                            "a/e" + n, "//m" + n}) {
                QuorlUrl from(text.c_str());
                QuorlUrl to(("t" + n).c_str());
                tree.addMapping(&from, &to);
                model.add(from, to);
            }
        }
    }
    for (int step = 0; step < 32 && !in.atEnd(); ++step) {
        const unsigned op = in.next();
        switch (op % 8) {
        case 0:
        case 1:
        case 2: {
            std::unique_ptr<QuorlUrl> from = makeUrl(in, false);
            std::unique_ptr<QuorlUrl> to = makeUrl(in, true);
            tree.addMapping(from.get(), to.get());
            model.add(*from, *to);
            break;
        }
        case 3: {
            std::unique_ptr<QuorlUrl> from = makeUrl(in, false);
            require(static_cast<bool>(tree.removeMapping(from.get())) == model.remove(*from));
            break;
        }
        case 4:
        case 5: {
            // Bits 3 and 4 leave out the texts of the mapping used.
            std::unique_ptr<QuorlUrl> url = makeUrl(in, true);
            JnString treeFrom("was:");
            JnString treeTo("was:");
            std::string modelFrom = "was:";
            std::string modelTo = "was:";
            const bool withFrom = !(op & 8);
            const bool withTo = !(op & 16);
            std::unique_ptr<QuorlUrl> mapped(
                tree.applyMappingsTo(url.get(), withFrom ? &treeFrom : nullptr, withTo ? &treeTo : nullptr));
            std::unique_ptr<QuorlUrl> expected =
                model.apply(*url, withFrom ? &modelFrom : nullptr, withTo ? &modelTo : nullptr);
            require(sameResult(mapped.get(), expected.get()));
            require(treeFrom == modelFrom.c_str() && treeTo == modelTo.c_str());
            break;
        }
        case 6:
            require(static_cast<bool>(tree.pruneUnusedSubTrees()) == model.prune());
            break;
        default:
            if (op & 8) {
                tree.removeAllMappings();
                model.removeAll();
            }
            break;
        }
    }
    return 0;
}

// mappings_fuzz.cpp - libFuzzer target for the engine's mapping list: random
// adds, replacements and removals of mappings whose froms often share a node
// of the tree ("docs" and "docs/", froms that differ in query or params),
// checked against a model list, and the output locations they give checked
// against a tree built from the model's pairs in list order.
#include <BxEngine.h>
#include <BxErrorList.h>
#include <BxLocalPart.h>
#include <BxMappingTree.h>
#include <BxPacker.h>
#include <BxPart.h>
#include <QuorlUrl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

void require(bool holds)
{
    if (!holds)
        __builtin_trap();
}

// Documents to name, made once per process.
struct Files {
    std::string root;
    std::vector<std::string> urls;

    Files()
    {
        char pattern[] = "/tmp/bxmappingsfuzz.XXXXXX";
        char* made = mkdtemp(pattern);
        require(made != nullptr);
        char* real = realpath(made, nullptr);
        root = real;
        free(real);
        for (const char* dir : {"h", "h/docs", "h/docs/x"})
            mkdir((root + "/" + dir).c_str(), 0755);
        for (const char* file : {"h/docs/a.html", "h/docs/x/b.html", "h/other.html", "h/docsa.html"}) {
            FILE* f = fopen((root + "/" + file).c_str(), "w");
            if (f)
                fclose(f);
            urls.push_back("file:" + root + "/" + file);
        }
    }
};

Files& files()
{
    static Files made;
    return made;
}

JnBool discoverNothing(BxEngine*, BxErrorList&, void*, BxProgressCB, void*, int)
{
    return true;
}

JnBool packageNothing(const BxEngine*, BxErrorList&, void*, BxProgressCB, void*, int)
{
    return false;
}

std::string fromText(unsigned pick)
{
    const char* paths[] = {"h/docs", "h/docs/", "h/docs/x", "h/docs/x/", "h", "h/", "h/docs/a.html"};
    const char* suffixes[] = {"", "", "?q", ";p", "#f"};
    return "file:" + files().root + "/" + paths[pick % 7] + suffixes[(pick / 7) % 5];
}

std::string toText(unsigned pick)
{
    const char* tos[] = {"A/", "B/", "C", "sub/dir/", "/abs/", "http://remote.example/m/", "D/E"};
    return tos[pick % 7];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Files& site = files();
    std::unique_ptr<BxEngine> engine(BxEngine::create(nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr));
    engine->registerHandlers("*", discoverNothing, nullptr, packageNothing, nullptr);
    for (const std::string& url : site.urls) {
        QuorlUrl parsed(url.c_str());
        engine->addRoot(engine->getPart(&parsed));
    }
    BxErrorList ignored;
    engine->discover(ignored, nullptr, nullptr, 0);

    std::vector<std::pair<std::string, std::string>> model;
    for (size_t at = 0; at + 1 < size; at += 2) {
        const unsigned op = data[at] % 3;
        const std::string from = fromText(data[at] / 3);
        const std::string to = toText(data[at + 1]);
        QuorlUrl fromUrl(from.c_str());
        QuorlUrl toUrl(to.c_str());
        size_t found = 0;
        while (found < model.size() && model[found].first != fromUrl.text)
            ++found;
        BxErrorList errors;
        if (op == 2) {
            require(engine->removeMapping(&fromUrl, errors));
            if (found < model.size())
                model.erase(model.begin() + static_cast<long>(found));
        } else {
            require(engine->addMapping(&fromUrl, &toUrl, errors));
            if (found < model.size())
                model[found].second = toUrl.text;
            else
                model.emplace_back(fromUrl.text, toUrl.text);
        }
        require(errors.getLength() == 0);

        // The list as the model has it.
        require(engine->getNumMappings() == static_cast<int>(model.size()));
        for (size_t i = 0; i < model.size(); ++i) {
            const QuorlUrl* listedFrom;
            const QuorlUrl* listedTo;
            engine->getIthMapping(static_cast<int>(i), &listedFrom, &listedTo);
            require(model[i].first == listedFrom->text && model[i].second == listedTo->text);
            require(engine->indexOfMappingFrom(listedFrom) == static_cast<int>(i));
        }

        // The locations are those of the tree of the listed pairs, in order.
        if (data[at + 1] % 4 != 0)
            continue;
        BxMappingTree tree;
        for (const auto& pair : model) {
            QuorlUrl f(pair.first.c_str());
            QuorlUrl t(pair.second.c_str());
            tree.addMapping(&f, &t);
        }
        BxErrorList naming;
        engine->setOutputLocations(naming);
        for (int r = 0; r < engine->getNumRoots(); ++r) {
            const BxPart* part = engine->getIthRoot(r);
            JnString expectedFrom, expectedTo, usedFrom, usedTo;
            std::unique_ptr<QuorlUrl> mapped(tree.applyMappingsTo(part->getUrl(), &expectedFrom, &expectedTo));
            part->getMappingUsed(usedFrom, usedTo);
            require(usedFrom == expectedFrom && usedTo == expectedTo);
            require((mapped != nullptr) == (usedTo.getLength() > 0));
        }
    }
    return 0;
}

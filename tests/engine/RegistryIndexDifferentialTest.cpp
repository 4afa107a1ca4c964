// RegistryIndexDifferentialTest.cpp - findPart and findGenPart answer through
// indexes; on random registries they must give exactly what a plain search of
// the registry in listing order gives.
#include "EngineHarness.h"
#include "TempDir.h"

#include <BxLocalGenPart.h>
#include <BxRef.h>
#include <BxRemotePart.h>
#include <BxTrustedPart.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

bool isGenerated(const BxPart* part)
{
    return part->getTypeId().isDerivedFrom(BxLocalGenPart::getClassTypeId());
}

class RandomRegistry {
public:
    explicit RandomRegistry(unsigned seed) : random(seed), engine(newEngine())
    {
        engine->addTrustMe("http://trusted.example.com/t/");
        for (int i = 0; i < 6; ++i) {
            std::string name = "f" + std::to_string(i) + ".html";
            dir.writeFile(name);
            pool.push_back(fileUrl(dir.at(name)));
        }
        pool.push_back(fileUrl(dir.at("missing.html")));
        for (int i = 0; i < 8; ++i)
            pool.push_back("http://h" + std::to_string(i % 3) + ".example.com/p" + std::to_string(i) + ".html");
        for (int i = 0; i < 4; ++i)
            pool.push_back("http://trusted.example.com/t/x" + std::to_string(i) + ".js");
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

    // A pool URL, sometimes with a fragment or a query.
    std::string randomUrl()
    {
        std::string url = pool[pick(static_cast<int>(pool.size()))];
        switch (pick(4)) {
        case 0:
            return url + "#frag";
        case 1:
            return url + "?q=" + std::to_string(pick(2));
        default:
            return url;
        }
    }

    BxPart* randomPart()
    {
        return registered.empty() ? nullptr : registered[pick(static_cast<int>(registered.size()))];
    }

    BxRef* randomRef(BxPart* from)
    {
        static const char* generators[] = {nullptr, "a", "b"};
        return new BxRef(from, randomPart(), pick(2) ? BxRef::GEN_FROM : 0, generators[pick(3)]);
    }

    void track(BxPart* part)
    {
        if (part && std::find(registered.begin(), registered.end(), part) == registered.end())
            registered.push_back(part);
        if (part && isGenerated(part)
            && std::find(generated.begin(), generated.end(), part) == generated.end())
            generated.push_back(part);
    }

    // One random change to the registry.
    void mutate()
    {
        switch (pick(6)) {
        case 0:
        case 1:
            track(partFor(*engine, randomUrl()));
            break;
        case 2: {  // the same URL again, under a new id
            std::string url = pool[pick(static_cast<int>(pool.size()))];
            BxPart* part = pick(2) ? static_cast<BxPart*>(BxTrustedPart::create(
                                         new QuorlUrl(url.c_str()), engine->getPartId()))
                                   : BxRemotePart::create(new QuorlUrl(url.c_str()),
                                                          engine->getPartId(),
                                                          BxRemotePart::NOT_FETCHED, 0);
            ASSERT_TRUE(engine->addPart(part));
            track(part);
            break;
        }
        case 3: {  // a generated part registered directly, under a pool URL
            if (registered.empty())
                break;
            std::string url = pool[pick(static_cast<int>(pool.size()))];
            BxPart* part = BxLocalGenPart::create(new QuorlUrl(url.c_str()), engine->getPartId());
            for (int k = pick(3); k > 0; --k)
                part->addReference(randomRef(part));
            ASSERT_TRUE(engine->addPart(part));
            track(part);
            break;
        }
        case 4: {  // through getGenPart
            if (registered.empty())
                break;
            std::vector<BxRef*> refs;
            for (int k = 1 + pick(3); k > 0; --k)
                refs.push_back(randomRef(nullptr));
            track(engine->getGenPart(toArray(refs), ("g" + std::to_string(pick(5))).c_str()));
            break;
        }
        case 5: {  // a reference added to a generated part after its registration
            if (generated.empty() || registered.empty())
                break;
            BxPart* part = generated[pick(static_cast<int>(generated.size()))];
            part->addReference(randomRef(part));
            break;
        }
        }
    }

    static BxRef** toArray(const std::vector<BxRef*>& refs)
    {
        BxRef** array = new BxRef*[refs.size() + 1];
        std::copy(refs.begin(), refs.end(), array);
        array[refs.size()] = nullptr;
        return array;
    }

    // The registry in listing order: ids grow with registration here.
    std::vector<BxPart*> listing() const
    {
        std::vector<BxPart*> parts;
        const BxPartID end = engine->getPartId();
        for (BxPartID id = 1; id < end; ++id) {
            if (BxPart* part = engine->find(id))
                parts.push_back(part);
        }
        return parts;
    }

    BxPart* linearFindPart(const QuorlUrl* url) const
    {
        std::unique_ptr<QuorlUrl> key;
        if (engine->isTrustedRef(url->text)) {
            key.reset(new QuorlUrl(*url));
        } else {
            std::unique_ptr<QuorlUrl> canonical(BxEngine::makeCanonicalUrl(url, true));
            key.reset(BxEngine::makeDocumentUrl(canonical.get()));
        }
        for (BxPart* part : listing()) {
            if (*part->getUrl() == *key && !isGenerated(part))
                return part;
        }
        return nullptr;
    }

    static bool sameTemplate(const BxRef* a, const BxRef* b)
    {
        return a->getTo() == b->getTo() && a->getFlags() == b->getFlags()
               && a->getGeneratedBy() == b->getGeneratedBy();
    }

    // A match holds exactly the distinct templates.
    BxPart* linearFindGenPart(BxRef** refs) const
    {
        int n = 0;
        for (int k = 0; refs[k]; ++k) {
            bool repeated = false;
            for (int e = 0; e < k && !repeated; ++e)
                repeated = sameTemplate(refs[e], refs[k]);
            if (!repeated)
                ++n;
        }
        for (BxPart* part : listing()) {
            if (!isGenerated(part) || part->getNumReferences() != n)
                continue;
            bool all = true;
            for (int k = 0; refs[k] && all; ++k) {
                bool similar = false;
                for (int r = 0; r < part->getNumReferences() && !similar; ++r)
                    similar = sameTemplate(part->getIthReference(r), refs[k]);
                all = similar;
            }
            if (all)
                return part;
        }
        return nullptr;
    }

    // Templates that often match: a generated part's references, reordered,
    // sometimes with one changed, dropped or added.
    std::vector<BxRef*> randomTemplates()
    {
        std::vector<BxRef*> refs;
        if (generated.empty() || pick(4) == 0) {
            for (int k = 1 + pick(3); k > 0; --k)
                refs.push_back(randomRef(nullptr));
            return refs;
        }
        BxPart* model = generated[pick(static_cast<int>(generated.size()))];
        for (int r = 0; r < model->getNumReferences(); ++r) {
            const BxRef* held = model->getIthReference(r);
            refs.push_back(new BxRef(nullptr, held->getTo(), held->getFlags(),
                                     held->getGeneratedBy().getString()));
        }
        std::shuffle(refs.begin(), refs.end(), random);
        switch (pick(5)) {
        case 0:
            if (!refs.empty()) {
                delete refs.back();
                refs.pop_back();
            }
            break;
        case 1:
            refs.push_back(randomRef(nullptr));
            break;
        case 2:
            if (!refs.empty()) {
                BxRef* first = refs[0];
                refs[0] = new BxRef(nullptr, first->getTo(), first->getFlags() ^ BxRef::GEN_FROM,
                                    first->getGeneratedBy().getString());
                delete first;
            }
            break;
        case 3:
            // A repeated template counts once.
            if (!refs.empty()) {
                const BxRef* copied = refs[pick(static_cast<int>(refs.size()))];
                refs.push_back(new BxRef(nullptr, copied->getTo(), copied->getFlags(),
                                         copied->getGeneratedBy().getString()));
            }
            break;
        default:
            break;
        }
        return refs;
    }

    std::mt19937 random;
    TempDir dir;
    std::unique_ptr<BxEngine> engine;
    std::vector<std::string> pool;
    std::vector<BxPart*> registered;
    std::vector<BxPart*> generated;
};

class RegistryIndexDifferentialTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(RegistryIndexDifferentialTest, IndexedLookupsMatchTheLinearSearch)
{
    RandomRegistry registry(GetParam());
    int genMatches = 0;
    int partMatches = 0;
    for (int step = 0; step < 400; ++step) {
        registry.mutate();
        if (HasFatalFailure())
            return;

        std::string text = registry.randomUrl();
        QuorlUrl url(text.c_str());
        BxPart* expected = registry.linearFindPart(&url);
        ASSERT_EQ(registry.engine->findPart(&url), expected) << "seed " << GetParam() << " step "
                                                             << step << " url " << text;
        partMatches += expected != nullptr;

        std::vector<BxRef*> refs = registry.randomTemplates();
        BxRef** array = RandomRegistry::toArray(refs);
        BxPart* expectedGen = registry.linearFindGenPart(array);
        ASSERT_EQ(registry.engine->findGenPart(array), expectedGen)
            << "seed " << GetParam() << " step " << step;
        genMatches += expectedGen != nullptr;
    }
    // The random registries must exercise both answers.
    EXPECT_GT(partMatches, 0);
    EXPECT_GT(genMatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RegistryIndexDifferentialTest, ::testing::Range(1u, 13u));

}  // namespace

// Prefs.cpp - the preference callbacks and the ".prefs" file.
//
// The file is an attribute dictionary written by JnAttrScribe under the
// header line kHeader:
//
//   id     name                  type     content
//   -----  --------------------  -------  ------------------------------
//   62001  BXPACK_FOLLOW_LINKS   Boolean  BxWebOptions::followLinks
//   62002  BXPACK_STRICT         Boolean  BxWebOptions::strict
//   62003  BXPACK_INCLUDES       String   PackPrefs::includes, one value each
//   62004  BXPACK_ASKED_ROOTS    Int32    PackPrefs::askedRoots
//
// An attribute that is missing keeps its default, and attributes that this
// version does not know are skipped, so that older and newer files still read.
#include "Prefs.h"

#include <JnAttributeDict.h>
#include <JnFile.h>
#include <JnString.h>

namespace {

const char kHeader[] = "#bxpack prefs v1";

enum { kFollowLinksAttr = 62001, kStrictAttr = 62002, kIncludesAttr = 62003, kAskedRootsAttr = 62004 };

void nameAttributes()
{
    static bool named = false;
    if (named)
        return;
    JnAttrRegistry::bind(kFollowLinksAttr, "BXPACK_FOLLOW_LINKS");
    JnAttrRegistry::bind(kStrictAttr, "BXPACK_STRICT");
    JnAttrRegistry::bind(kIncludesAttr, "BXPACK_INCLUDES");
    JnAttrRegistry::bind(kAskedRootsAttr, "BXPACK_ASKED_ROOTS");
    named = true;
}

JnBool writePrefs(const char* path, const JnAttributeDict* prefs)
{
    if (!prefs)
        return false;
    JnOutput* out = JnOutput::create(path, kHeader);
    if (!out)
        return false;
    JnBool ok = JnAttrScribe::write(prefs, out) != 0;
    if (!out->close())
        ok = false;
    delete out;
    return ok;
}

// The file is written while what beforeSave waits for may still be running.
JnBool savePrefs(const char* path, const JnAttributeDict* prefs, void* data)
{
    const PackPrefs& kept = *static_cast<PackPrefs*>(data);
    const JnBool ok = writePrefs(path, prefs);
    if (kept.beforeSave)
        kept.beforeSave();
    return ok;
}

JnBool restorePrefs(const char* path, JnString& errorText, JnAttributeDict** prefs, void*)
{
    if (!path)
        return true;  // no file: the defaults
    JnInput* in = JnInput::create(path, kHeader);
    if (!in) {
        errorText = "it cannot be opened, or was not written by bxpack";
        return false;
    }
    *prefs = JnAttrScribe::read(in);
    delete in;
    if (!*prefs) {
        errorText = "it is damaged";
        return false;
    }
    return true;
}

JnAttributeDict* getPrefs(void* data)
{
    const PackPrefs& kept = *static_cast<PackPrefs*>(data);
    JnAttributeDict* prefs = new JnAttributeDict;
    prefs->setBoolean(kFollowLinksAttr, kept.options.followLinks, 0);
    prefs->setBoolean(kStrictAttr, kept.options.strict, 0);
    for (size_t i = 0; i < kept.includes.size(); ++i)
        prefs->setString(kIncludesAttr, kept.includes[i].c_str(), static_cast<int>(i));
    if (kept.askedRoots >= 0)
        prefs->setInt32(kAskedRootsAttr, kept.askedRoots, 0);
    return prefs;
}

void setPrefs(const JnAttributeDict* prefs, void* data)
{
    PackPrefs& kept = *static_cast<PackPrefs*>(data);
    if (!prefs)
        return;
    JnBool value;
    if (prefs->getBoolean(kFollowLinksAttr, value, 0))
        kept.options.followLinks = value;
    if (prefs->getBoolean(kStrictAttr, value, 0))
        kept.options.strict = value;
    kept.includes.clear();
    const char* pattern;
    for (int i = 0; prefs->getString(kIncludesAttr, pattern, i); ++i)
        kept.includes.push_back(pattern);
    int32_t asked;
    if (prefs->getInt32(kAskedRootsAttr, asked, 0) && asked >= 0)
        kept.askedRoots = asked;
}

}  // namespace

BxEngine* PackPrefs::newEngine(PackPrefs& prefs)
{
    nameAttributes();
    return BxEngine::create(savePrefs, &prefs, restorePrefs, &prefs, getPrefs, &prefs, setPrefs, &prefs);
}

// Prefs.cpp - the preference callbacks and the ".prefs" file.
//
// The file is an attribute dictionary written by JnAttrScribe under the
// header line kHeader:
//
//   id     name                  type     content
//   -----  --------------------  -------  ------------------------------
//   62001  BXPACK_FOLLOW_LINKS   Boolean  BxWebOptions::followLinks
//   62002  BXPACK_STRICT         Boolean  BxWebOptions::strict
//
// An attribute that is missing keeps its default, and attributes that this
// version does not know are skipped, so that older and newer files still read.
#include "Prefs.h"

#include <JnAttributeDict.h>
#include <JnFile.h>
#include <JnString.h>

namespace {

const char kHeader[] = "#bxpack prefs v1";

enum { kFollowLinksAttr = 62001, kStrictAttr = 62002 };

void nameAttributes()
{
    static bool named = false;
    if (named)
        return;
    JnAttrRegistry::bind(kFollowLinksAttr, "BXPACK_FOLLOW_LINKS");
    JnAttrRegistry::bind(kStrictAttr, "BXPACK_STRICT");
    named = true;
}

JnBool savePrefs(const char* path, const JnAttributeDict* prefs, void*)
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
    const BxWebOptions& options = static_cast<PackPrefs*>(data)->options;
    JnAttributeDict* prefs = new JnAttributeDict;
    prefs->setBoolean(kFollowLinksAttr, options.followLinks, 0);
    prefs->setBoolean(kStrictAttr, options.strict, 0);
    return prefs;
}

void setPrefs(const JnAttributeDict* prefs, void* data)
{
    BxWebOptions& options = static_cast<PackPrefs*>(data)->options;
    JnBool value;
    if (prefs && prefs->getBoolean(kFollowLinksAttr, value, 0))
        options.followLinks = value;
    if (prefs && prefs->getBoolean(kStrictAttr, value, 0))
        options.strict = value;
}

}  // namespace

BxEngine* PackPrefs::newEngine(PackPrefs& prefs)
{
    nameAttributes();
    return BxEngine::create(savePrefs, &prefs, restorePrefs, &prefs, getPrefs, &prefs, setPrefs, &prefs);
}

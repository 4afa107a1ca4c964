// BxErrorList.cpp - the ordered, owning list of diagnostics and its summaries.
#include <BxErrorList.h>

#include "BxErrorListRep.h"

#include <BxError.h>
#include <JnDebug.h>

BxErrorList* BxErrorList::create()
{
    return new BxErrorList;
}

BxErrorList::BxErrorList() : rep(new BxErrorListRep)
{
}

BxErrorList::~BxErrorList()
{
    for (int i = rep->errors.getLength() - 1; i >= 0; --i)
        delete static_cast<BxError*>(rep->errors[i]);
    delete rep;
}

int BxErrorList::getLength() const
{
    return rep->errors.getLength();
}

BxError* BxErrorList::getIth(int i) const
{
    return static_cast<BxError*>(rep->errors[i]);
}

JnBool BxErrorList::anyFatal() const
{
    return rep->anyFatal;
}

JnBool BxErrorList::anyDOA() const
{
    return rep->anyDOA;
}

void BxErrorList::append(BxError* error)
{
    // A null error would crash the next toString; refuse it where the fault is made.
    if (!error) {
        JnDebug::warn("BxErrorList.cpp", __LINE__, "null error appended; ignored");
        return;
    }
    rep->errors.append(error);
    if (!rep->anyFatal)
        rep->anyFatal = error->getSeverity() > BxError::WARNING;
    if (!rep->anyDOA)
        rep->anyDOA = error->getSeverity() >= BxError::DOA;
}

JnString BxErrorList::toString() const
{
    JnString text;
    for (int i = 0; i < getLength(); ++i) {
        if (text.getLength() > 0)
            text += "\n\n";
        text += getIth(i)->toString();
    }
    if (text.getLength() > 0)
        text += "\n";
    return text;
}

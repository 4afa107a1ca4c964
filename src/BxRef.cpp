// BxRef.cpp - references between parts: similarity and the two printed forms.
#include <BxRef.h>

#include <BxMsgs.h>
#include <BxPart.h>
#include <QuorlUrl.h>

#include <cstdint>
#include <string>

// The letter that the debugging form prints for one flag bit; empty for 0 and
// for any value that is not a single known bit.
static const char* getFlagAbbrev(int bit)
{
    switch (bit) {
    case BxRef::UNPATCHABLE: return "u";
    case BxRef::INLINES: return "i";
    case BxRef::DEPENDS_UPON: return "d";
    case BxRef::REFERENCES: return "r";
    case BxRef::GEN_FROM: return "g";
    case BxRef::DYNAMIC: return "y";
    case BxRef::DIR_CONTAINS: return "c";
    case BxRef::IS_ALIAS_FOR: return "a";
    default: return "";
    }
}

// The catalog label of one flag bit; empty for 0 and for any value that is
// not a single known bit.
static const char* getFlagString(int bit)
{
    switch (bit) {
    case BxRef::UNPATCHABLE: return BxMsgs::getMsg(BxMsgs::UNPATCHABLE, 1000, 0);
    case BxRef::INLINES: return BxMsgs::getMsg(BxMsgs::INLINES, 1000, 0);
    case BxRef::DEPENDS_UPON: return BxMsgs::getMsg(BxMsgs::DEPENDS_UPON, 1000, 0);
    case BxRef::REFERENCES: return BxMsgs::getMsg(BxMsgs::REFERENCES, 1000, 0);
    case BxRef::GEN_FROM: return BxMsgs::getMsg(BxMsgs::GEN_FROM, 1000, 0);
    case BxRef::DYNAMIC: return BxMsgs::getMsg(BxMsgs::DYNAMIC, 1000, 0);
    case BxRef::DIR_CONTAINS: return BxMsgs::getMsg(BxMsgs::DIR_CONTAINS, 1000, 0);
    case BxRef::IS_ALIAS_FOR: return BxMsgs::getMsg(BxMsgs::IS_ALIAS_FOR, 1000, 0);
    default: return "";
    }
}

// The value of the bit at position (0..31) as an int, without shifting into the
// sign bit.
static int bitAt(int position)
{
    return static_cast<int>(static_cast<uint32_t>(1) << position);
}

static std::string partIdText(const BxPart* part)
{
    return std::to_string(part ? part->getId() : BxPart::NoPart);
}

BxRef::BxRef(BxPart* from, BxPart* to, int flags, const char* generatedBy)
    : from(from), to(to), flags(flags), generatedBy(generatedBy)
{
}

BxRef::~BxRef() = default;

BxPart* BxRef::getFrom() const
{
    return from;
}

BxPart* BxRef::getTo() const
{
    return to;
}

int BxRef::getFlags() const
{
    return flags;
}

const JnString& BxRef::getGeneratedBy() const
{
    return generatedBy;
}

JnBool BxRef::isSimilar(BxRef* other)
{
    if (!other)
        return false;
    return from == other->from && to == other->to && flags == other->flags &&
           generatedBy == other->generatedBy;
}

// BxRef "<letters>" <address>:  <from id> --> <to id>
JnString BxRef::toString() const
{
    std::string text = "BxRef \"";
    for (int position = 0; position < 32; ++position) {
        const int bit = bitAt(position);
        if (flags & bit)
            text += getFlagAbbrev(bit);
    }
    text += "\" <";
    text += std::to_string(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
    text += ">:  <";
    text += partIdText(from);
    text += "> --> <";
    text += partIdText(to);
    text += ">\n";
    return JnString(text.c_str());
}

// <labels joined by " & ">: <target URL>[ By: <generatedBy>]
JnString BxRef::toInspectString() const
{
    std::string line;
    appendInspectString(line);
    return JnString(line.c_str());
}

void BxRef::appendInspectString(std::string& text) const
{
    bool labelled = false;
    for (int position = 0; position < 32; ++position) {
        const int bit = bitAt(position);
        if (!(flags & bit))
            continue;
        // "References" is the plain relation: named only when nothing more
        // specific is.
        if (bit == REFERENCES && flags != REFERENCES)
            continue;
        if (labelled) {
            text += " ";
            text += BxMsgs::getMsg(BxMsgs::AMPERSAND, 1000, 0);
            text += " ";
        }
        text += getFlagString(bit);
        labelled = true;
    }
    text += BxMsgs::getMsg(BxMsgs::SEP, 1000, 0);
    if (to && to->getUrl())
        text += to->getUrl()->text;
    if (generatedBy.getLength() > 0) {
        text += " ";
        text += BxMsgs::getMsg(BxMsgs::BY, 1000, 1, generatedBy.getString());
    }
    text += "\n";
}

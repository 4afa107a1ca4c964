// Dump.cpp - the engine's multi-line debugging text: state, settings, trusted
// prefixes, roots, the discovery queue and the handler types. Fixed English
// labels; nothing parses it.
#include "BxEngineRep.h"

#include <BxPart.h>

#include <cstdint>
#include <string>

static void appendParts(JnString& text, const char* heading, const Vector<BxPart>& parts)
{
    if (parts.getLength() == 0)
        return;
    text += heading;
    for (int i = 0; i < parts.getLength(); ++i) {
        text += parts[i]->toString();
        text += "\n";
    }
}

JnString BxEngineRep::toString() const
{
    JnString text(getStateName(getState()));
    text += " BxEngine <";
    text += std::to_string(reinterpret_cast<uintptr_t>(this)).c_str();
    text += "> {\n";

    text += "AutoDupHandling? ";
    text += getAutoDupHandling() ? "On" : "Off";
    text += "\n";

    if (getNumTrustMes() > 0) {
        text += "  TrustMes:\n";
        for (int i = 0; i < getNumTrustMes(); ++i) {
            text += "\t\"";
            text += getIthTrustMe(i);
            text += "\"\n";
        }
    }

    appendParts(text, "  Roots:\n", roots);
    appendParts(text, "  Queue:\n", queue);

    text += "  Handlers for:\n";
    for (int i = 0; i < handlerTypes.getLength(); ++i) {
        text += "\t";
        text += static_cast<const char*>(handlerTypes[i]);
        text += "\n";
    }
    text += "}\n";
    return text;
}

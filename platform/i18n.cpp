// i18n.cpp - message translation: this host translates nothing.
#include "i18n.h"

const char* i18n::getMsg(const char* msg, const char* /*domain*/)
{
    return msg;
}

// JnSymbolTable.cpp - a dictionary from text to pointer.
#include "JnSymbolTable.h"

// A null name binds nothing and is never found.
void JnSymbolTable::bind(const char* name, void* value)
{
    if (!name)
        return;
    table_[name] = value;
}

JnBool JnSymbolTable::lookup(const char* name, void*& value) const
{
    if (!name)
        return false;
    auto found = table_.find(name);
    if (found == table_.end())
        return false;
    value = found->second;
    return true;
}

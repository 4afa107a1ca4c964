// JnSymbolTable.h - a dictionary from text to pointer.
#ifndef JN_SYMBOL_TABLE_H
#define JN_SYMBOL_TABLE_H

#include "JnBasic.h"

#include <string>
#include <unordered_map>

class JnSymbolTable {
public:
    void bind(const char* name, void* value);
    JnBool lookup(const char* name, void*& value) const;

private:
    std::unordered_map<std::string, void*> table_;
};

#endif

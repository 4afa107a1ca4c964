/// @file
/// JnSymbolTable.h - a dictionary from text to pointer.
#ifndef JN_SYMBOL_TABLE_H
#define JN_SYMBOL_TABLE_H

#include "JnBasic.h"

#include <string>
#include <unordered_map>

/// A dictionary from text to pointer. It owns no value.
class JnSymbolTable {
public:
    void bind(const char* name, void* value);  ///< Binds a copy of name to value, replacing an earlier binding.
    JnBool lookup(const char* name, void*& value) const;  ///< True, with value set, when name is bound.

private:
    std::unordered_map<std::string, void*> table_;
};

#endif

// JnType.cpp - the process-wide table of named run-time types.
//
// Names identify types (they are stored in files), so creating a type under a
// name already taken returns the existing type unchanged. A type is its
// position in the table; the bad type is -1, has the empty name, no parent,
// and derives from nothing.
#include "JnType.h"

#include <deque>
#include <string>
#include <unordered_map>

namespace {

struct TypeRecord {
    std::string name;
    int parent;
};

// Records never move (deque), so names handed out stay valid. The table is
// built on first use, so types may be created during static initialisation.
struct TypeTable {
    std::deque<TypeRecord> records;
    std::unordered_map<std::string, int> byName;
};

}  // namespace

static TypeTable& typeTable()
{
    static TypeTable table;
    return table;
}

static const TypeRecord* recordOf(int index)
{
    const TypeTable& table = typeTable();
    if (index < 0 || static_cast<size_t>(index) >= table.records.size())
        return nullptr;
    return &table.records[static_cast<size_t>(index)];
}

// The factory is accepted for the interface's sake; nothing here makes objects.
JnType JnType::createType(JnType parent, const char* name, void* (* /*factory*/)())
{
    if (!name)
        return JnType();
    TypeTable& table = typeTable();
    auto found = table.byName.find(name);
    if (found != table.byName.end())
        return JnType(found->second);
    const int index = static_cast<int>(table.records.size());
    table.records.push_back(TypeRecord{name, parent.isBad() ? -1 : parent.index_});
    table.byName.emplace(name, index);
    return JnType(index);
}

JnType JnType::fromName(const char* name)
{
    if (!name)
        return JnType();
    const TypeTable& table = typeTable();
    auto found = table.byName.find(name);
    if (found == table.byName.end())
        return JnType();
    return JnType(found->second);
}

const char* JnType::getName() const
{
    const TypeRecord* record = recordOf(index_);
    return record ? record->name.c_str() : "";
}

JnType JnType::getParent() const
{
    const TypeRecord* record = recordOf(index_);
    return record ? JnType(record->parent) : JnType();
}

JnBool JnType::isBad() const
{
    return recordOf(index_) == nullptr;
}

// A parent is always created before its children (its position is lower),
// so the walk ends.
JnBool JnType::isDerivedFrom(JnType t) const
{
    if (isBad() || t.isBad())
        return false;
    for (int i = index_; i >= 0; i = recordOf(i)->parent) {
        if (i == t.index_)
            return true;
    }
    return false;
}

bool JnType::operator==(const JnType& other) const
{
    return index_ == other.index_;
}

bool JnType::operator!=(const JnType& other) const
{
    return index_ != other.index_;
}

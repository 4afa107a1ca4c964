// JnAttributeDict.cpp - attribute dictionaries and the process-wide registry of
// attribute names.
//
// A dictionary is a vector of attributes kept in ascending id order, so that
// enumeration by position is constant time and lookups are a binary search;
// callers usually store ids in ascending order, which makes every insertion an
// append. Each attribute owns a list of heap-allocated values in which a null
// slot is a gap.
//
// Two choices callers can see:
// - Booleans are stored as 0 or 1, so any nonzero JnBool reads back as 1.
// - Floats compare by bit pattern: a NaN equals itself, 0.0 and -0.0 differ.
//   This is what makes "written and read back" mean "equal".
#include "JnAttributeDict.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_map>

namespace {

typedef JnAttributeDict::Value Value;

std::unique_ptr<Value> cloneValue(const Value& from)
{
    auto copy = std::make_unique<Value>();
    copy->kind = from.kind;
    copy->i = from.i;
    copy->f = from.f;
    copy->b = from.b;
    copy->s = from.s;
    if (from.dict)
        copy->dict = std::make_unique<JnAttributeDict>(*from.dict);
    return copy;
}

bool isGap(const Value* value)
{
    return !value || value->kind == Value::ABSENT;
}

uint32_t floatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

bool sameValue(const Value* a, const Value* b)
{
    if (isGap(a) || isGap(b))
        return isGap(a) && isGap(b);
    if (a->kind != b->kind)
        return false;
    switch (a->kind) {
    case Value::INT32:
        return a->i == b->i;
    case Value::FLOAT:
        return floatBits(a->f) == floatBits(b->f);
    case Value::BOOLEAN:
        return a->b == b->b;
    case Value::STRING:
        return a->s == b->s;
    case Value::DICT:
        return *a->dict == *b->dict;
    case Value::ABSENT:
        break;
    }
    return true;
}

}  // namespace

JnAttributeDict::JnAttributeDict() = default;

JnAttributeDict::JnAttributeDict(const JnAttributeDict& other)
{
    attrs_.reserve(other.attrs_.size());
    for (const Attribute& from : other.attrs_) {
        Attribute copy{from.id, {}};
        copy.values.reserve(from.values.size());
        for (const std::unique_ptr<Value>& value : from.values)
            copy.values.push_back(value ? cloneValue(*value) : nullptr);
        attrs_.push_back(std::move(copy));
    }
}

JnAttributeDict::~JnAttributeDict() = default;

const JnAttributeDict::Attribute* JnAttributeDict::findAttribute(int id) const
{
    auto it = std::lower_bound(attrs_.begin(), attrs_.end(), id,
                               [](const Attribute& a, int key) { return a.id < key; });
    if (it == attrs_.end() || it->id != id)
        return nullptr;
    return &*it;
}

JnAttributeDict::Attribute& JnAttributeDict::attribute(int id)
{
    auto it = std::lower_bound(attrs_.begin(), attrs_.end(), id,
                               [](const Attribute& a, int key) { return a.id < key; });
    if (it == attrs_.end() || it->id != id)
        it = attrs_.insert(it, Attribute{id, {}});
    return *it;
}

// A negative index is a caller's mistake: it is ignored (null, nothing made)
// rather than allowed to write anywhere.
JnAttributeDict::Value* JnAttributeDict::slot(int id, int index)
{
    if (index < 0)
        return nullptr;
    ValueList& values = attribute(id).values;
    size_t position = static_cast<size_t>(index);
    if (position >= values.size())
        values.resize(position + 1);
    values[position] = std::make_unique<Value>();
    return values[position].get();
}

const JnAttributeDict::Value* JnAttributeDict::find(int id, int index, Value::Kind kind) const
{
    const Attribute* attr = findAttribute(id);
    if (!attr || index < 0 || static_cast<size_t>(index) >= attr->values.size())
        return nullptr;
    const Value* value = attr->values[static_cast<size_t>(index)].get();
    if (!value || value->kind != kind)
        return nullptr;
    return value;
}

void JnAttributeDict::setInt32(int id, int32_t v, int index)
{
    if (Value* value = slot(id, index)) {
        value->kind = Value::INT32;
        value->i = v;
    }
}

void JnAttributeDict::setFloat(int id, float v, int index)
{
    if (Value* value = slot(id, index)) {
        value->kind = Value::FLOAT;
        value->f = v;
    }
}

void JnAttributeDict::setBoolean(int id, JnBool v, int index)
{
    if (Value* value = slot(id, index)) {
        value->kind = Value::BOOLEAN;
        value->b = v ? 1 : 0;
    }
}

// A null text is ignored like a negative index. The copy is taken first, since
// v may point into the very value being replaced.
void JnAttributeDict::setString(int id, const char* v, int index)
{
    if (!v)
        return;
    std::string text(v);
    if (Value* value = slot(id, index)) {
        value->kind = Value::STRING;
        value->s = std::move(text);
    }
}

// A null dictionary is ignored. The copy is taken first, since v may be this
// dictionary or one held inside the value being replaced.
void JnAttributeDict::setAttrDict(int id, const JnAttributeDict* v, int index)
{
    if (!v)
        return;
    auto copy = std::make_unique<JnAttributeDict>(*v);
    if (Value* value = slot(id, index)) {
        value->kind = Value::DICT;
        value->dict = std::move(copy);
    }
}

JnBool JnAttributeDict::getInt32(int id, int32_t& out, int index) const
{
    const Value* value = find(id, index, Value::INT32);
    if (!value)
        return 0;
    out = value->i;
    return 1;
}

JnBool JnAttributeDict::getFloat(int id, float& out, int index) const
{
    const Value* value = find(id, index, Value::FLOAT);
    if (!value)
        return 0;
    out = value->f;
    return 1;
}

JnBool JnAttributeDict::getBoolean(int id, JnBool& out, int index) const
{
    const Value* value = find(id, index, Value::BOOLEAN);
    if (!value)
        return 0;
    out = value->b;
    return 1;
}

JnBool JnAttributeDict::getString(int id, const char*& out, int index) const
{
    const Value* value = find(id, index, Value::STRING);
    if (!value)
        return 0;
    out = value->s.c_str();
    return 1;
}

JnBool JnAttributeDict::getAttrDict(int id, const JnAttributeDict*& out, int index) const
{
    const Value* value = find(id, index, Value::DICT);
    if (!value)
        return 0;
    out = value->dict.get();
    return 1;
}

void JnAttributeDict::bind(int id)
{
    attribute(id);
}

JnBool JnAttributeDict::getNumValues(int id, int& count) const
{
    const Attribute* attr = findAttribute(id);
    if (!attr)
        return 0;
    count = static_cast<int>(attr->values.size());
    return 1;
}

int JnAttributeDict::getCount() const
{
    return static_cast<int>(attrs_.size());
}

// Out of range gives 0, which is a valid id: callers stay below getCount().
int JnAttributeDict::getAttributeId(int i) const
{
    if (i < 0 || static_cast<size_t>(i) >= attrs_.size())
        return 0;
    return attrs_[static_cast<size_t>(i)].id;
}

bool JnAttributeDict::operator==(const JnAttributeDict& other) const
{
    if (attrs_.size() != other.attrs_.size())
        return false;
    for (size_t a = 0; a < attrs_.size(); ++a) {
        const Attribute& mine = attrs_[a];
        const Attribute& theirs = other.attrs_[a];
        if (mine.id != theirs.id || mine.values.size() != theirs.values.size())
            return false;
        for (size_t v = 0; v < mine.values.size(); ++v) {
            if (!sameValue(mine.values[v].get(), theirs.values[v].get()))
                return false;
        }
    }
    return true;
}

// ---- JnAttrRegistry ----------------------------------------------------------

namespace {

// The names, and the range of ids ever named: the scribe asks for the name
// of every attribute it writes, and most ids lie outside it.
struct Registry {
    std::unordered_map<int, std::string> names;
    int lowest = INT_MAX;
    int highest = INT_MIN;
};

Registry& registry()
{
    static Registry registry;
    return registry;
}

}  // namespace

// A null name unbinds the id. Rebinding replaces the text that an earlier
// getName handed out.
void JnAttrRegistry::bind(int id, const char* name)
{
    Registry& names = registry();
    if (!name) {
        names.names.erase(id);
        return;
    }
    names.names[id] = name;
    names.lowest = std::min(names.lowest, id);
    names.highest = std::max(names.highest, id);
}

const char* JnAttrRegistry::getName(int id)
{
    const Registry& names = registry();
    if (id < names.lowest || id > names.highest)
        return nullptr;
    auto it = names.names.find(id);
    return it == names.names.end() ? nullptr : it->second.c_str();
}

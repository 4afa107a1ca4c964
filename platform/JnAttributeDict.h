// JnAttributeDict.h - dictionaries of typed, indexed attribute values, the
// registry of attribute names, and the scribe that writes them to text files.
#ifndef JN_ATTRIBUTE_DICT_H
#define JN_ATTRIBUTE_DICT_H

#include "JnBasic.h"
#include "JnFile.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class JnAttributeDict {
public:
    JnAttributeDict();
    JnAttributeDict(const JnAttributeDict&);
    ~JnAttributeDict();
    void setInt32(int id, int32_t v, int index);
    void setFloat(int id, float v, int index);
    void setBoolean(int id, JnBool v, int index);
    void setString(int id, const char* v, int index);               // copies
    void setAttrDict(int id, const JnAttributeDict* v, int index);  // copies
    JnBool getInt32(int id, int32_t& out, int index) const;
    JnBool getFloat(int id, float& out, int index) const;
    JnBool getBoolean(int id, JnBool& out, int index) const;
    JnBool getString(int id, const char*& out, int index) const;    // owned by the dict
    JnBool getAttrDict(int id, const JnAttributeDict*& out, int index) const;
    void bind(int id);                            // present, no values
    JnBool getNumValues(int id, int& count) const;  // false only when absent
    int getCount() const;                         // attributes, ascending id
    int getAttributeId(int i) const;
    bool operator==(const JnAttributeDict&) const;  // same ids, indexes, types, values

    // One value of an attribute's list; ABSENT marks a gap left by a set past the end.
    struct Value {
        enum Kind { ABSENT, INT32, FLOAT, BOOLEAN, STRING, DICT } kind = ABSENT;
        int32_t i = 0;
        float f = 0;
        JnBool b = 0;
        std::string s;
        std::unique_ptr<JnAttributeDict> dict;
    };

private:
    // Values live on the heap so that the strings and dictionaries handed out
    // stay put while the lists around them grow; a null slot is a gap.
    typedef std::vector<std::unique_ptr<Value>> ValueList;
    struct Attribute {
        int id;
        ValueList values;
    };

    JnAttributeDict& operator=(const JnAttributeDict&) = delete;
    const Attribute* findAttribute(int id) const;
    Attribute& attribute(int id);    // found, or inserted in id order
    Value* slot(int id, int index);  // a fresh value at index; null for a negative index
    const Value* find(int id, int index, Value::Kind kind) const;

    std::vector<Attribute> attrs_;  // ascending id
    friend struct JnAttrScribe;
    friend class JnAttrReader;
    friend class JnAttrWriter;
};

struct JnAttrRegistry {
    static void bind(int id, const char* name);
    static const char* getName(int id);
};

struct JnAttrScribe {
    static int write(const JnAttributeDict* dict, JnOutput* out);  // nonzero on success
    static JnAttributeDict* read(JnInput* in);                    // new, or null
};

#endif

/// @file
/// JnAttributeDict.h - dictionaries of typed, indexed attribute values, the
/// registry of attribute names, and the scribe that writes them to text files.
#ifndef JN_ATTRIBUTE_DICT_H
#define JN_ATTRIBUTE_DICT_H

#include "JnBasic.h"
#include "JnFile.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

/// A dictionary of attributes, each an integer id with a list of typed
/// values at indexes 0, 1, ...; the packaging database and the host's
/// preferences are kept in these. A set at an index past the end of the list
/// leaves the values between absent; a get answers false, and leaves out
/// unchanged, for an absent attribute, an absent value or another type.
class JnAttributeDict {
public:
    JnAttributeDict();                        ///< An empty dictionary.
    JnAttributeDict(const JnAttributeDict&);  ///< A deep copy.
    ~JnAttributeDict();
    void setInt32(int id, int32_t v, int index);  ///< Sets value index of attribute id; a negative index sets nothing.
    void setFloat(int id, float v, int index);    ///< As setInt32.
    void setBoolean(int id, JnBool v, int index);  ///< As setInt32; stored as 0 or 1.
    void setString(int id, const char* v, int index);               ///< Copies v; null sets nothing.
    void setAttrDict(int id, const JnAttributeDict* v, int index);  ///< Copies v; null sets nothing.
    JnBool getInt32(int id, int32_t& out, int index) const;     ///< Value index of attribute id, if an int32.
    JnBool getFloat(int id, float& out, int index) const;       ///< Value index of attribute id, if a float.
    JnBool getBoolean(int id, JnBool& out, int index) const;    ///< Value index of attribute id, if a boolean.
    JnBool getString(int id, const char*& out, int index) const;    ///< Value index of attribute id, if a text; owned by the dict.
    JnBool getAttrDict(int id, const JnAttributeDict*& out, int index) const;  ///< Value index of attribute id, if a dictionary; owned by the dict.
    void bind(int id);                            ///< Makes attribute id present, with no values when it was absent.
    JnBool getNumValues(int id, int& count) const;  ///< The length of id's list; false only when absent.
    int getCount() const;                         ///< How many attributes there are.
    int getAttributeId(int i) const;              ///< The id of attribute i, 0 <= i < getCount(), in ascending id order.
    bool operator==(const JnAttributeDict&) const;  ///< Same ids, indexes, types, values.

    /// One value of an attribute's list; ABSENT marks a gap left by a set past the end.
    struct Value {
        /// The type of a value.
        enum Kind {
            ABSENT,   ///< no value
            INT32,    ///< in i
            FLOAT,    ///< in f
            BOOLEAN,  ///< in b
            STRING,   ///< in s
            DICT      ///< in dict
        } kind = ABSENT;  ///< Which member holds the value.
        int32_t i = 0;    ///< An INT32 value.
        float f = 0;      ///< A FLOAT value.
        JnBool b = 0;     ///< A BOOLEAN value.
        std::string s;    ///< A STRING value.
        std::unique_ptr<JnAttributeDict> dict;  ///< A DICT value.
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

/// The process-wide names of attribute ids, which the scribe writes beside them.
struct JnAttrRegistry {
    static void bind(int id, const char* name);  ///< Names id (a copy of name); null unbinds it.
    static const char* getName(int id);  ///< The name of id, or null; valid until id is bound again.
};

/// Writes attribute dictionaries to text files and reads them back.
struct JnAttrScribe {
    /// Writes dict to out, one value a line; nonzero on success.
    static int write(const JnAttributeDict* dict, JnOutput* out);
    /// The dictionary written at in's position: new, owned by the caller, or
    /// null for a damaged file.
    static JnAttributeDict* read(JnInput* in);
    /// As read, but the top-level attribute leftOut is only checked as it is
    /// read, and left out of the dictionary: a reader with no use for a
    /// large one is spared building it.
    static JnAttributeDict* read(JnInput* in, int leftOut);

private:
    static JnAttributeDict* readLeavingOut(JnInput* in, long long leftOut);
};

/// Writes a dictionary's scribe text while the caller walks its content,
/// without building it: the bytes JnAttrScribe::write writes for the
/// dictionary that the same calls would fill. The calls give the top-level
/// dictionary's count of attributes, then its attributes in ascending id
/// order, then endDict. An attribute begun is present (as after bind); its
/// values are set as on a dictionary, and written when it ends. An attribute
/// whose one value is a dictionary is given as that dictionary's count, its
/// attributes and endDict. A call out of this order, a count not kept, or
/// what the scribe would refuse to write fails the stream: nothing more is
/// written, and finish answers 0.
class JnAttrStream {
public:
    explicit JnAttrStream(JnOutput* out);  ///< Writes the format's first line to out.
    ~JnAttrStream();
    void beginDict(int count);                  ///< The top-level dictionary, of count attributes.
    void beginDictAttribute(int id, int count);  ///< Attribute id holding a dictionary of count attributes.
    void endDict();                             ///< The end of the innermost dictionary begun.
    void beginAttribute(int id);                ///< Attribute id, whose values follow.
    void endAttribute();                        ///< Writes the attribute begun.
    void setInt32(int32_t v, int index);        ///< Value index of the attribute begun; a negative index sets nothing.
    void setFloat(float v, int index);          ///< As setInt32.
    void setBoolean(JnBool v, int index);       ///< As setInt32; stored as 0 or 1.
    void setString(const char* v, int index);   ///< Copies v; null sets nothing.
    int finish();  ///< Nonzero when the whole dictionary was written and flushed.

    struct Rep;

private:
    JnAttrStream(const JnAttrStream&) = delete;
    JnAttrStream& operator=(const JnAttrStream&) = delete;
    Rep* rep_;
};

#endif

/// @file
/// JnString.h - a growable text that owns its characters.
#ifndef JN_STRING_H
#define JN_STRING_H

#include <string>

/// A growable text that owns its characters. A null const char* reads as
/// the empty text wherever one is taken.
class JnString {
public:
    JnString();                          ///< The empty text.
    JnString(const char* s);             ///< A copy of s; null reads as empty.
    explicit JnString(int n);            ///< The decimal text of n.
    JnString(const JnString&);           ///< A copy.
    JnString& operator=(const char*);    ///< Replaces the text with a copy.
    JnString& operator=(const JnString&);  ///< Replaces the text with a copy.
    JnString& operator+=(const char*);   ///< Appends.
    JnString& operator+=(const JnString&);  ///< Appends.
    bool operator==(const char*) const;  ///< Same characters.
    bool operator!=(const char*) const;  ///< Not the same characters.
    bool operator==(const JnString&) const;  ///< Same characters.
    bool operator!=(const JnString&) const;  ///< Not the same characters.
    const char* getString() const;       ///< Never null; valid until the next change.
    int getLength() const;               ///< In bytes.
    void makeEmpty();                    ///< Clears the text.
    /// Removes the characters from startChar to endChar, both included; -1
    /// removes to the end.
    void deleteSubString(int startChar, int endChar = -1);

private:
    std::string text_;
};

#endif

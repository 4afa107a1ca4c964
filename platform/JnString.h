// JnString.h - a growable text that owns its characters.
#ifndef JN_STRING_H
#define JN_STRING_H

#include <string>

class JnString {
public:
    JnString();                          // empty
    JnString(const char* s);             // null reads as empty
    explicit JnString(int n);            // decimal text of n
    JnString(const JnString&);
    JnString& operator=(const char*);
    JnString& operator=(const JnString&);
    JnString& operator+=(const char*);
    JnString& operator+=(const JnString&);
    bool operator==(const char*) const;
    bool operator!=(const char*) const;
    bool operator==(const JnString&) const;
    bool operator!=(const JnString&) const;
    const char* getString() const;       // never null; valid until the next change
    int getLength() const;
    void makeEmpty();
    void deleteSubString(int startChar, int endChar = -1);  // inclusive; -1 = to the end

private:
    std::string text_;
};

#endif

// JnString.cpp - a growable text over std::string.
#include "JnString.h"

JnString::JnString() {}

JnString::JnString(const char* s) : text_(s ? s : "") {}

JnString::JnString(int n) : text_(std::to_string(n)) {}

JnString::JnString(const JnString& other) : text_(other.text_) {}

JnString& JnString::operator=(const char* s)
{
    text_.assign(s ? s : "");
    return *this;
}

JnString& JnString::operator=(const JnString& other)
{
    text_ = other.text_;
    return *this;
}

JnString& JnString::operator+=(const char* s)
{
    if (s)
        text_.append(s);
    return *this;
}

JnString& JnString::operator+=(const JnString& other)
{
    text_.append(other.text_);
    return *this;
}

bool JnString::operator==(const char* s) const
{
    return text_ == (s ? s : "");
}

bool JnString::operator!=(const char* s) const
{
    return !(*this == s);
}

bool JnString::operator==(const JnString& other) const
{
    return text_ == other.text_;
}

bool JnString::operator!=(const JnString& other) const
{
    return text_ != other.text_;
}

const char* JnString::getString() const
{
    return text_.c_str();
}

int JnString::getLength() const
{
    return static_cast<int>(text_.size());
}

void JnString::makeEmpty()
{
    text_.clear();
}

// Removes the characters startChar..endChar, both included. A negative
// endChar, or one past the end, means "to the end"; a negative startChar
// means the beginning. A range that covers no character removes nothing.
void JnString::deleteSubString(int startChar, int endChar)
{
    const int length = getLength();
    if (startChar < 0)
        startChar = 0;
    if (endChar < 0 || endChar >= length)
        endChar = length - 1;
    if (startChar >= length || startChar > endChar)
        return;
    text_.erase(static_cast<size_t>(startChar), static_cast<size_t>(endChar - startChar + 1));
}

/// @file
/// ResolutionKey.h - what of a base URL the resolution of a reference depends
/// on, for memos of resolved references.
#ifndef QUORL_RESOLUTION_KEY_H
#define QUORL_RESOLUTION_KEY_H

#include <string>
#include <string_view>

class QuorlUrl;

/// Appends to key what resolving ref against base (QuorlUrl's two-argument
/// constructor) depends on in base: for a reference with a path (any but an
/// empty one and one that starts with ";", "?" or "#"), base's scheme, netloc
/// and path up to its last "/", so that the documents of a folder share it;
/// for one without, the whole of base. Equal keys and equal references
/// resolve to equal URLs.
void appendResolutionKey(std::string& key, const QuorlUrl& base, std::string_view ref);

#endif

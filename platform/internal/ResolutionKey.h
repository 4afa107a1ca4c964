/// @file
/// ResolutionKey.h - what of a base URL the resolution of a reference depends
/// on, for memos of resolved references.
#ifndef QUORL_RESOLUTION_KEY_H
#define QUORL_RESOLUTION_KEY_H

#include <string>
#include <string_view>

class QuorlUrl;

/// Whether resolving ref against a base (QuorlUrl's two-argument constructor)
/// reads only the base's folder: its scheme and netloc, and its path up to
/// the last "/". So does a reference with a path (any but an empty one and
/// one that starts with ";", "?" or "#"), which resolves alike in every
/// document of a folder; one without reads the whole base.
bool resolvesFromFolder(std::string_view ref);

/// Appends to key what of base the resolution of a reference reads: its
/// folder (fromFolder), or the whole of it. Equal keys of one kind and equal
/// references resolve to equal URLs.
void appendResolutionKey(std::string& key, const QuorlUrl& base, bool fromFolder);

#endif

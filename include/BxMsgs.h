/// @file
/// BxMsgs.h - the message catalog: every text that libbx shows to a person, by key.
#ifndef BX_MSGS_H
#define BX_MSGS_H

#include <BxMsgKeys.h>

/// The message catalog: every text that libbx shows to a person, by key.
///
/// The keys (BxMsgs::msgKey, BxMsgs::CANT_MAKE_DIR, ...) come from BxMsgKeys,
/// which the build generates from the message table. A site rewords texts
/// with its own BxMsgs.cat, found through NLSPATH.
class BxMsgs : public BxMsgKeys {
public:
    /// The text of key with the variadic arguments formatted into it. A text
    /// comes from the catalog "BxMsgs.cat" (set 1, message number = key) found
    /// through NLSPATH, else from the built-in defaults. maxLength is the length
    /// the caller expects the text to need (a longer text still comes out
    /// whole); numArgs is how many arguments follow, each a const char*, int or
    /// double as the text's conversions require. A text asking for more
    /// arguments than were passed gives the key's name instead.
    ///
    /// The result lives in one buffer shared by all calls and stays valid only
    /// until the next call: copy it at once.
    static const char* getMsg(msgKey key, int maxLength, int numArgs, ...);

private:
    BxMsgs() = delete;
};

#endif

// BxError.h - one diagnostic: a finished message text and a severity.
#ifndef BX_ERROR_H
#define BX_ERROR_H

#include <JnString.h>

class BxError {
public:
    // The order matters: error lists compare severities numerically.
    enum Severity { WARNING = 0, FATAL = 1, DOA = 2 };

    // Copies message; a null message is stored as "No Explanation!".
    BxError(const char* message, Severity severity);
    virtual ~BxError();

    // The severity label, the separator and the message, from the catalog.
    virtual JnString toString() const;
    virtual Severity getSeverity() const;

private:
    JnString message;
    Severity severity;
};

#endif

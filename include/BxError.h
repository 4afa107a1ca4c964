/// @file
/// BxError.h - one diagnostic: a finished message text and a severity.
#ifndef BX_ERROR_H
#define BX_ERROR_H

#include <JnString.h>

/// One diagnostic that an operation appends to the caller's BxErrorList.
class BxError {
public:
    /// How bad a diagnostic is. The order matters: error lists compare
    /// severities numerically.
    enum Severity {
        WARNING = 0,  ///< worth showing; changes nothing
        FATAL = 1,    ///< the result cannot be trusted: a later package or save given the list refuses
        DOA = 2       ///< fatal, and stops the running pass after the current document
    };

    /// Copies message; a null message is stored as "No Explanation!".
    BxError(const char* message, Severity severity);
    virtual ~BxError();

    /// The severity label, the separator and the message, from the catalog.
    virtual JnString toString() const;
    virtual Severity getSeverity() const;  ///< The severity given at construction.

private:
    JnString message;
    Severity severity;
};

#endif

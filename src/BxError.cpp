// BxError.cpp - one diagnostic: its stored text and its printed form.
#include <BxError.h>
#include <BxMsgs.h>

namespace {

// The severity labels and the separator, looked up together once per process
// on the first print; a catalog that turns up later does not change them.
struct SeverityLabels {
    JnString warning;
    JnString fatal;
    JnString doa;
    JnString separator;
};

// Each text is copied before the next lookup overwrites the shared buffer.
SeverityLabels lookUpSeverityLabels()
{
    SeverityLabels labels;
    labels.warning = BxMsgs::getMsg(BxMsgs::WARNING, 1000, 0);
    labels.fatal = BxMsgs::getMsg(BxMsgs::FATAL, 1000, 0);
    labels.doa = BxMsgs::getMsg(BxMsgs::DOA, 1000, 0);
    labels.separator = BxMsgs::getMsg(BxMsgs::SEP, 1000, 0);
    return labels;
}

const SeverityLabels& severityLabels()
{
    static const SeverityLabels labels = lookUpSeverityLabels();
    return labels;
}

}  // namespace

BxError::BxError(const char* message, Severity severity)
    : message(message ? message : "No Explanation!"), severity(severity)
{
}

BxError::~BxError() = default;

JnString BxError::toString() const
{
    const SeverityLabels& labels = severityLabels();
    JnString text;
    switch (severity) {
    case WARNING: text = labels.warning; break;
    case FATAL: text = labels.fatal; break;
    case DOA: text = labels.doa; break;
    }
    text += labels.separator;
    text += message;
    return text;
}

BxError::Severity BxError::getSeverity() const
{
    return severity;
}

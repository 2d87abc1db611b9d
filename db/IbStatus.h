#pragma once

// The engine's status vector, for the wrapper's own sources (not part of its interface).

#include "IbError.h"

#include <QList>
#include <QString>
#include <ibase.h>

namespace ib {

// Every line of the engine's message.
QString StatusText(const ISC_STATUS* status);
bool Failed(const ISC_STATUS* status);
// Every code of the vector, in its order.
QList<long> GdsCodes(const ISC_STATUS* status);
// The error of a failed call of `operation`: the engine's text (or `text` in its place), its
// codes, and whether another workstation is in the way (the text then ends with BusyAdvice).
IbError Error(const QString& operation, const ISC_STATUS* status);
IbError Error(const QString& operation, const ISC_STATUS* status, const QString& text);
[[noreturn]] void Raise(const QString& operation, const ISC_STATUS* status);
// Raises the error of `operation` when the call that filled `status` failed.
void Check(const ISC_STATUS* status, const QString& operation);

} // namespace ib

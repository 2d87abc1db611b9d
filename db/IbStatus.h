#pragma once

// The engine's status vector, for the wrapper's own sources (not part of its interface).

#include <QString>
#include <ibase.h>

namespace ib {

// Every line of the engine's message.
QString StatusText(const ISC_STATUS* status);
bool Failed(const ISC_STATUS* status);
[[noreturn]] void Raise(const ISC_STATUS* status);
// Raises IbError when the call that filled `status` failed.
void Check(const ISC_STATUS* status);

} // namespace ib

#pragma once

#include <QtGlobal>

namespace kavuro {

class ScreenContext;

// Prints the receipt of the stored void `voidId` on this PC's till printer
// (the POS printer of the till the log-in chose), as the tills print their
// receipts. The void is stored already: a printer that is not installed, or
// a job that cannot be made, gets a message and changes nothing. False when
// nothing was printed.
bool printVoidReceipt(ScreenContext& context, qint64 voidId);

} // namespace kavuro

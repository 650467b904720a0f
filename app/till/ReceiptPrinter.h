#pragma once

#include <QString>

namespace kavuro {

// Prints a receipt ticket as one job on a named printer, in "Century Gothic"
// 8 pt bold (URW Gothic where Century Gothic is not installed). Never throws:
// the operation is already stored when a receipt prints.
class ReceiptPrinter
{
public:
    // An empty name prints on the system's default printer. False when the
    // job could not be made.
    static bool print(const QString& receiptText, const QString& printerName);
};

} // namespace kavuro

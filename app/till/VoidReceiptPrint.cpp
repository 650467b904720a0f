/*
 * Prints a stored void's receipt on the POS printer of the session's till. A till with no printer
 * name goes to the print call with an empty name. Every failure ends in a warning and leaves the
 * void as stored.
 */
#include "VoidReceiptPrint.h"

#include "Database.h"
#include "Dialogs.h"
#include "ErrorReports.h"
#include "ReceiptBuilder.h"
#include "ReceiptPrinter.h"
#include "ScreenContext.h"
#include "TillRepository.h"
#include "VoidReceipt.h"

#include <QPrinterInfo>

namespace kavuro {

namespace {

const QString kNotInstalled =
    QStringLiteral("La anulación quedó guardada, pero no se imprimió su recibo: la impresora \"%1\" no está "
                   "instalada en esta PC.");
const QString kNotPrinted =
    QStringLiteral("La anulación quedó guardada, pero no se pudo imprimir su recibo.");

} // namespace

bool printVoidReceipt(ScreenContext& context, qint64 voidId)
{
    bool printed = false;
    // printed changes only through the print call's own result, so the early return for an unknown
    // printer leaves it false.
    runGuarded(context.dialogs(), QStringLiteral("frmAnular"), QStringLiteral("printVoidReceipt"), [&] {
        const auto till = TillRepository(context.data()).findByCode(context.session().tillCode);
        // A till without a POS printer prints on the PC's default printer.
        const QString printer = till ? till->ImpresoraPos.trimmed() : QString();
        // Only a named printer is checked; an empty name skips the check. An unknown printer stops
        // here, before the void is read or a job is made.
        if (!printer.isEmpty() && QPrinterInfo::printerInfo(printer).isNull()) {
            context.dialogs().warning(kNotInstalled.arg(printer));
            return;
        }
        const QStringList lines = voidReceiptLines(VoidTicket::read(context.data(), voidId));
        printed = ReceiptPrinter::print(ReceiptBuilder::text(lines), printer);
        if (!printed)
            context.dialogs().warning(kNotPrinted);
    });
    return printed;
}

} // namespace kavuro

// The receipt ticket from the company row and the operation's row: any
// texts give a ticket of its 24 lines, the text ending in CR LF.
#include "FuzzText.h"
#include "ReceiptBuilder.h"

#include <QLocale>

using namespace kavuro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Texts 0 to 3 fill the company, texts 4 to 9 the operation row, and texts 10 and 11 the
    // request's typed strings.
    const QStringList t = fuzz::texts(data, size, 12);
    CompanyRules company;
    company.CompanyName = t[0];
    company.Address = t[1];
    company.Phone1 = t[2];
    company.TaxNumber = t[3];
    TransTabRow row;
    row.RetailerNum = t[4];
    row.CardSerial = t[5];
    row.FirstName = t[6];
    row.LastName = t[7];
    row.Cashier = t[8];
    // The first byte sets the flags: bit 0 for wallet, bit 1 for payment, bit 2 for a new balance,
    // and bit 3 to leave CashierID unset. Empty input gives 0, so all flags are off.
    const std::size_t seed = size ? data[0] : 0;
    if (!(seed & 8))
        row.CashierID = t[9].toInt();
    row.sDate = QDateTime(QDate(2026, 12, 15), QTime(10, 30));
    // Point can be negative; for example, seed 0 gives -1000 hundredths.
    row.Point = Money::fromHundredths(qint64(seed * 7919) - 1000);
    row.AvailableAmount = Money::fromHundredths(qint64(seed * 104729));
    ReceiptRequest request;
    request.wallet = seed & 1;
    request.isPayment = seed & 2;
    request.TransID = qint64(seed) * 31;
    request.previousBalance = t[10];
    request.typedAmount = t[11];
    if (seed & 4)
        request.newBalance = Money::fromHundredths(qint64(seed) * 99);
    // Both locales are built from the same inputs, and each must give 24 lines and text ending in
    // CR LF.
    for (const QLocale& locale : {QLocale(QStringLiteral("es_MX")), QLocale(QStringLiteral("es_ES"))}) {
        const QStringList lines = ReceiptBuilder::lines(company, row, request, locale);
        const QString text = ReceiptBuilder::text(lines);
        fuzz::check(lines.size() == 24, "el ticket no tiene 24 renglones");
        fuzz::check(text.endsWith(QStringLiteral("\r\n")), "el ticket no termina en CR LF");
        (void)ReceiptBuilder::kindOf(request, row);
    }
    return 0;
}

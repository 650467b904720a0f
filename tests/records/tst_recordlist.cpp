#include "RecordList.h"
#include "TransactionRepository.h"

#include <QTest>

using namespace kavuro;

namespace {

// Row i of a list whose texts repeat far apart and next to each other, with
// blanks and Nulls among them.
TransTabRow sample(int i)
{
    TransTabRow row;
    row.TransID = 1000 + i;
    row.RetailerNum = i % 7 == 0 ? QString() : QStringLiteral("Sucursal %1").arg(i / 500);
    row.FirstName = QStringLiteral("Nombre %1").arg(i % 1500); // repeats 1,500 rows apart
    row.LastName = i % 11 == 0 ? QString() : QStringLiteral("Peña %1").arg(i % 37);
    row.PosReceiptNum = i % 5 == 0 ? QString() : QStringLiteral("R%1").arg(i);
    row.Cashier = QStringLiteral("Cajero %1").arg(i % 3);
    if (i % 13 != 0)
        row.sDate = QDateTime(QDate(2025, 3, 1).addDays(i % 31), QTime(0, 0).addSecs(i % 86400), Qt::UTC);
    row.SumAmount = Money::fromHundredths(i * 7 - 5000);
    row.Amount = i % 2 ? std::optional(Money::fromHundredths(-i)) : std::nullopt;
    row.Point = i % 3 ? std::optional(Money::fromHundredths(i % 1000)) : std::nullopt;
    row.TransKind = i % 4;
    row.Voided = i % 6 == 0;
    row.CardSerial = QStringLiteral("%1").arg(7000 + i % 400);
    row.Reason = i % 4 ? QStringLiteral("Motivo %1").arg(i) : QString();
    row.Approver = i % 4 ? QStringLiteral("Gerente %1").arg(i % 2) : QString();
    return row;
}

QStringList shown(const TransTabRow& row)
{
    return {QString::number(row.TransID),
            row.RetailerNum,
            row.FirstName,
            row.LastName,
            row.sDate.isValid() ? row.sDate.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString(),
            row.SumAmount ? row.SumAmount->toSqlString() : QStringLiteral("Null"),
            row.Amount ? row.Amount->toSqlString() : QStringLiteral("Null"),
            row.Point ? row.Point->toSqlString() : QStringLiteral("Null"),
            row.PosReceiptNum,
            row.Cashier,
            QString::number(row.TransKind),
            row.Voided ? QStringLiteral("anulada") : QString(),
            row.CardSerial,
            row.Reason,
            row.Approver};
}

} // namespace

// The records list's compact rows: what goes in comes back, whatever the
// texts shared between rows.
class tst_recordlist : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rowsComeBackAsGiven();
    void truncatedListGoesOn();
};

void tst_recordlist::rowsComeBackAsGiven()
{
    constexpr int kRows = 30000; // over more than one block of rows
    RecordList list;
    for (int i = 0; i < kRows; ++i)
        list.append(sample(i));
    QCOMPARE(list.size(), kRows);
    for (int i = 0; i < kRows; ++i) {
        const TransTabRow row = list.at(i);
        QCOMPARE(shown(row), shown(sample(i)));
        for (int column : {1, 2, 3, 8, 9})
            QCOMPARE(recordColumns::text(list, i, column), shown(sample(i)).at(column));
        for (int column : {11, 12, 13})
            QCOMPARE(recordColumns::text(list, i, column), shown(sample(i)).at(column + 1));
    }
    QCOMPARE(recordColumns::text(list, 13, 4), QString()); // no date
    QCOMPARE(recordColumns::text(list, 14, 4), QStringLiteral("15/03/2025"));
    QCOMPARE(recordColumns::text(list, 2, 6), QString()); // Null amount
    QCOMPARE(recordColumns::text(list, 1, 5), QStringLiteral("-49.93"));
}

void tst_recordlist::truncatedListGoesOn()
{
    // Cut back over a block boundary, as a failed read leaves it, and filled again.
    RecordList list;
    for (int i = 0; i < 25000; ++i)
        list.append(sample(i));
    list.truncate(23000);
    QCOMPARE(list.size(), 23000);
    // Rows unlike the ones cut, so a row read from the wrong place shows.
    const auto refill = [](int i) { return sample(i < 23000 ? i : i + 100000); };
    for (int i = 23000; i < 26000; ++i)
        list.append(refill(i));
    QCOMPARE(list.size(), 26000);
    for (int i = 0; i < 26000; ++i)
        QCOMPARE(shown(list.at(i)), shown(refill(i)));
}

QTEST_GUILESS_MAIN(tst_recordlist)
#include "tst_recordlist.moc"

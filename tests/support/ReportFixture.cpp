/*
 * Builds the report fixture in memory with make; store then writes it through addCard and
 * addTrans, recording each new TransID back into its transaction, while storeStaff adds the
 * matching Operator and Retailer rows. money formats expected amounts the way the report tests
 * compare them.
 */
#include "ReportFixture.h"

#include "Seed.h"
#include "Sql.h"

namespace kavuro::test {

ReportFixture ReportFixture::make()
{
    ReportFixture f;
    // Fields follow FixtureCard: serial, names, then purchases, wallet and points, all in
    // hundredths.
    f.cards = {{QStringLiteral("1001"), QStringLiteral("Lupita"), QStringLiteral("Ramírez"), 123450,
                123456789, 234560},
               {QStringLiteral("1002"), QStringLiteral("José"), QStringLiteral("Núñez"), 990, 30, 70},
               {QStringLiteral("1003"), QStringLiteral("Ana"), QStringLiteral("Peña"), 0, 0, 0}};
    const QString maria = QStringLiteral("María Pérez");
    const QString juan = QStringLiteral("Juan López");
    const qint64 amounts[] = {10, -20, 20, -10};
    const qint64 points[] = {10, 20, -10, -20};
    const QDateTime march(QDate(2026, 3, 1), QTime(8, 0));
    // 120 rows six hours apart, the last 714 hours after the first and still inside the month;
    // amounts change every row and net zero over 30 full cycles, while each points value holds for
    // four rows, so 7.5 cycles of 0.10, 0.20, -0.10, -0.20 net 1.20.
    for (int i = 0; i < 120; ++i)
        f.transactions.push_back({0, QStringLiteral("1001"), 2, maria, QStringLiteral("Centro"),
                                  amounts[i % 4], points[(i / 4) % 4], march.addSecs(qint64(i) * 6 * 3600)});
    // The period's edges: the last second of its last day belongs to it.
    f.transactions.push_back({0, QStringLiteral("1001"), 2, maria, QStringLiteral("Centro"), 20, 10,
                              QDateTime(QDate(2026, 3, 31), QTime(23, 59, 59))});
    // The next midnight and the previous day's last second lie just outside the period.
    f.transactions.push_back({0, QStringLiteral("1001"), 2, maria, QStringLiteral("Centro"), 20, 20,
                              QDateTime(QDate(2026, 4, 1), QTime(0, 0))});
    f.transactions.push_back({0, QStringLiteral("1001"), 2, maria, QStringLiteral("Centro"), -10, 20,
                              QDateTime(QDate(2026, 2, 28), QTime(23, 59, 59))});
    const qint64 juanAmounts[] = {20, 10, -10};
    const qint64 juanPoints[] = {20, -20, 10};
    // Thirty rows twenty hours apart stay inside the month; each three-row cycle nets 0.20 in
    // amount and 0.10 in points, so 2.00 and 1.00 in all.
    for (int i = 0; i < 30; ++i)
        f.transactions.push_back({0, QStringLiteral("1002"), 3, juan, QStringLiteral("Norte"),
                                  juanAmounts[i % 3], juanPoints[i % 3],
                                  QDateTime(QDate(2026, 3, 2), QTime(9, 0)).addSecs(i * 20 * 3600)});
    f.transactions.push_back({0, QStringLiteral("1002"), 3, juan, QStringLiteral("Cent_o"), 20, 20,
                              QDateTime(QDate(2026, 3, 15), QTime(12, 0))});
    return f;
}

void ReportFixture::store(const QSqlDatabase& db, const SqlDialect& dialect)
{
    // Only updates the existing Company row with ID 1, so the database must already hold it.
    runSql(db, QStringLiteral("UPDATE Company SET CompanyName = :name WHERE ID = 1"),
           {{QStringLiteral("name"), companyName}});
    for (const FixtureCard& c : cards)
        addCard(db, dialect,
                {.serial = c.serial,
                 .firstName = c.firstName,
                 .lastName = c.lastName,
                 .points = Money::fromHundredths(c.points),
                 .wallet = Money::fromHundredths(c.wallet),
                 .purchases = Money::fromHundredths(c.purchases),
                 .expValue = 0,
                 .issueDate = std::nullopt});
    for (FixtureTransaction& t : transactions)
        t.transId = int(addTrans(db, dialect,
                                 {.when = t.when,
                                  .branch = t.branch,
                                  .serial = t.serial,
                                  .point = Money::fromHundredths(t.point),
                                  .sum = Money::fromHundredths(t.amount),
                                  .amount = Money::fromHundredths(t.amount),
                                  .receipt = QStringLiteral(""),
                                  .cashier = t.cashier,
                                  .cashierId = t.cashierId}));
}

void ReportFixture::storeStaff(const QSqlDatabase& db)
{
    // IDs 2 and 3 match the cashierId values used in the transactions.
    runSql(db, QStringLiteral("INSERT INTO Operator (ID, OperatorNum, Type, FirstName, LastName, "
                              "Active) VALUES (2, 'C-02', 'Cashier', 'María', 'Pérez', 1), "
                              "(3, 'C-03', 'Cashier', 'Juan', 'López', 1)"));
    runSql(db, QStringLiteral("INSERT INTO Retailer (RetailerNum, Name, Phone, WebSite) VALUES "
                              "('Centro', 'Begoña Ibáñez', '55 1234 5678', 'centro@ejemplo.mx'), "
                              "('Norte', 'Íñigo Muñoz', '81 8765 4321', 'norte@ejemplo.mx'), "
                              "('Cent_o', 'Sucursal Poniente', '33 1111 2222', 'poniente@ejemplo.mx')"));
}

QString money(qint64 hundredths, bool dollar)
{
    // Works on the magnitude so the sign goes before the dollar: -20 with dollar gives "-$0.20",
    // 120 without gives "1.20".
    const qint64 magnitude = std::abs(hundredths);
    return QStringLiteral("%1%2%3.%4")
        .arg(hundredths < 0 ? QStringLiteral("-") : QString(), dollar ? QStringLiteral("$") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

} // namespace kavuro::test

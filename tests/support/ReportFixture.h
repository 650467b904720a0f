#pragma once

#include "SqlDialect.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <vector>

namespace kavuro::test {

// One transaction of the report fixture: amounts in hundredths.
struct FixtureTransaction
{
    int transId = 0;
    QString serial;
    int cashierId = 0;
    QString cashier;
    QString branch;
    qint64 amount = 0;
    qint64 point = 0;
    QDateTime when;
};

struct FixtureCard
{
    QString serial;
    QString firstName;
    QString lastName;
    qint64 purchases = 0;
    qint64 wallet = 0;
    qint64 points = 0;
};

// Three cards, two cashiers, three branches ("Centro", "Norte" and "Cent_o",
// a name that a LIKE pattern would confuse with "Centro") and transactions
// of 0.10 and 0.20 in March 2026, with rows on both sides of the period's ends.
struct ReportFixture
{
    std::vector<FixtureCard> cards;
    std::vector<FixtureTransaction> transactions;
    QString companyName = QStringLiteral("Abarrotes Doña Lupe");

    static ReportFixture make();
    // Writes the fixture into a fresh main database; transaction numbers
    // are the ones the database gave.
    void store(const QSqlDatabase& db, const SqlDialect& dialect);
    // The cashiers (users 2 and 3) and the three branches, as their screens store them.
    static void storeStaff(const QSqlDatabase& db);
};

// "$1.20", "-$0.20", "0.10": the test's own reading of the report formats
// for amounts below a thousand.
QString money(qint64 hundredths, bool dollar);

} // namespace kavuro::test

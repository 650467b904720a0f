// Opening the valid card holder list of 100,000 cards: the list's repository
// read into the screen's row model, against the bare statement on the same
// connection, on each engine.
#include "BenchSupport.h"
#include "CardRepository.h"
#include "Database.h"
#include "Sql.h"
#include "frmClientesLista.h"

#include <QApplication>
#include <cstdio>

using namespace kavuro;
using namespace kavuro::bench;

namespace {

constexpr int kTotalCards = 100000;

void addCards(Database& db)
{
    const int first = kCards;
    const QString sql =
        db.engine() == Engine::SqlServer
            ? QStringLiteral("INSERT INTO Card (CardSerial, FirstName, LastName, Email, IssueDate) SELECT "
                             "'B' || n, 'Nombre ' || n, 'Apellido', 'c' || n || '@example.org', "
                             "LOCALTIMESTAMP(0) FROM generate_series(%1, %2) AS n")
            : QStringLiteral("WITH RECURSIVE s(n) AS (SELECT %1 UNION ALL SELECT n + 1 FROM s WHERE n < %2) "
                             "INSERT INTO Card (CardSerial, FirstName, LastName, Email, IssueDate) SELECT "
                             "'B' || n, 'Nombre ' || n, 'Apellido', 'c' || n || '@example.org', "
                             "'2026-01-01 00:00:00' FROM s");
    runSql(db.MainConnection(), sql.arg(first).arg(kTotalCards - 1));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    onEachEngine([](const char* engine, Database& db, const QString&) {
        addCards(db);
        const CardRepository cards(db.MainConnection(), db.dialect());
        const QDate today(2026, 6, 15);
        const QString sql = cards.listSql(CardList::Valid);
        const QVariantMap values = cards.listValues(CardList::Valid, today);
        RowTableModel<Card> model(cardHolderColumns());
        std::printf("%s: %lld valid cards\n", engine, qlonglong(cards.list(CardList::Valid, today).size()));
        compare(
            engine,
            [&](int) {
                model.setRows(cards.list(CardList::Valid, today));
                // What the view asks for the first screenful.
                for (int row = 0; row < 30; ++row)
                    for (int column = 0; column < model.columnCount(); ++column)
                        model.data(model.index(row, column), Qt::DisplayRole);
            },
            [&](int) {
                QSqlQuery query = runSql(db.MainConnection(), sql, values);
                qint64 n = 0;
                while (query.next())
                    for (int column = 0; column < 8; ++column)
                        n += query.value(column).isValid();
                if (n == 0)
                    std::abort();
            },
            7);
    });
    return 0;
}

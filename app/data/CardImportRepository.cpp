/*
 * Serves a card import in two phases. First come whole-table reads: stored numbers cleaned the way
 * the till reads them, numbers with transactions, and earlier imports keyed by number, so a check
 * can test every file row in memory. Then come batch writes that add Card rows and matching
 * CardImport rows through insertRows. presentAmong asks again, in chunks, which numbers exist now
 * in either table. Money and dates go through the dialect, so each engine gets its own form.
 */
#include "CardImportRepository.h"

#include "FieldValues.h"
#include "RowsInsert.h"
#include "Sql.h"

#include <QStringList>

namespace kavuro {

QSet<QString> CardImportRepository::storedNumbersAsRead() const
{
    // Cleaned here rather than in SQL: one pass over the table for a whole file.
    QSqlQuery query = runSql(m_db, QStringLiteral("SELECT CardSerial FROM Card WHERE CardSerial IS NOT NULL"));
    QSet<QString> numbers;
    // cleanCardNumber turns apostrophes into hyphens and trims, so a stored " 12'34 " lands in the
    // set as "12-34".
    while (query.next())
        numbers.insert(CardRepository::cleanCardNumber(query.value(0).toString()));
    return numbers;
}

QSet<QString> CardImportRepository::numbersWithRows() const
{
    QSqlQuery query = runSql(
        m_db, QStringLiteral("SELECT DISTINCT CardSerial FROM TransTab WHERE CardSerial IS NOT NULL"));
    QSet<QString> numbers;
    // Unlike storedNumbersAsRead, these numbers are kept exactly as stored, without cleaning.
    while (query.next())
        numbers.insert(query.value(0).toString());
    return numbers;
}

QHash<QString, ImportedCard> CardImportRepository::importedCards() const
{
    QSqlQuery query = runSql(
        m_db, QStringLiteral("SELECT CardSerial, FileName, FileRow, AvailableAmount, LoyaltyPoint FROM CardImport"));
    QHash<QString, ImportedCard> cards;
    // QHash::insert replaces, so a number that appears in more than one CardImport row keeps only
    // the last row the query returns.
    while (query.next())
        cards.insert(query.value(0).toString(),
                     {query.value(1).toString(), query.value(2).toInt(), Money::fromVariant(query.value(3)),
                      Money::fromVariant(query.value(4))});
    return cards;
}

QSet<QString> CardImportRepository::presentAmong(const QStringList& numbers) const
{
    QSet<QString> present;
    // Numbers go kRowsPerStatement at a time, so no statement carries more placeholders than that;
    // with a limit of 100, for instance, 250 numbers would go as 100, 100 and 50.
    for (qsizetype first = 0; first < numbers.size(); first += kRowsPerStatement) {
        const qsizetype count = std::min<qsizetype>(kRowsPerStatement, numbers.size() - first);
        QStringList names;
        QVariantMap values;
        for (qsizetype i = 0; i < count; ++i) {
            // Placeholder names restart at n0 in every chunk: they are unique within a statement
            // and reused across statements.
            const QString name = QStringLiteral("n%1").arg(i);
            names << u':' + name;
            values.insert(name, numbers.at(first + i));
        }
        const QString list = names.join(QStringLiteral(", "));
        // The same :nK list fills both IN clauses, and a number found in both tables is still
        // counted once.
        QSqlQuery query = runSql(m_db,
                                 QStringLiteral("SELECT CardSerial FROM Card WHERE CardSerial IN (%1) UNION "
                                                "SELECT CardSerial FROM CardImport WHERE CardSerial IN (%1)")
                                     .arg(list),
                                 values);
        while (query.next())
            present.insert(query.value(0).toString());
    }
    return present;
}

void CardImportRepository::insertCards(const QList<Card>& cards, const QDateTime& now) const
{
    // The lambda binds cards[i] under names ending in n, matching the # in the row tuple. :now
    // fills both IssueDate and LastVisited, while Active 0 and ExpMode 0 are written literally for
    // every card.
    insertRows(
        m_db,
        QStringLiteral("INSERT INTO Card (CardSerial, CustomerNum, FirstName, LastName, Phone1, Age, Address, "
                       "Postal, City, State, County, Email, AvailableAmount, LoyaltyPoint, IssueDate, "
                       "LastVisited, Active, ExpMode)"),
        QStringLiteral("(:s#, :nip#, :fn#, :ln#, :ph#, :age#, :ad#, :pc#, :ci#, :st#, :co#, :em#, :w#, :p#, "
                       ":now, :now, 0, 0)"),
        cards.size(),
        [&](qsizetype i, int n, QVariantMap& values) {
            const Card& card = cards.at(i);
            const QString s = QString::number(n);
            values.insert(u's' + s, card.CardSerial);
            // Optional texts pass through NullIfEmpty, while the card number itself is bound as
            // given.
            values.insert(QStringLiteral("nip") + s, NullIfEmpty(card.CustomerNum));
            values.insert(QStringLiteral("fn") + s, NullIfEmpty(card.FirstName));
            values.insert(QStringLiteral("ln") + s, NullIfEmpty(card.LastName));
            values.insert(QStringLiteral("ph") + s, NullIfEmpty(card.Phone1));
            values.insert(QStringLiteral("age") + s, NullIfEmpty(card.Age));
            values.insert(QStringLiteral("ad") + s, NullIfEmpty(card.Address));
            values.insert(QStringLiteral("pc") + s, NullIfEmpty(card.Postal));
            values.insert(QStringLiteral("ci") + s, NullIfEmpty(card.City));
            values.insert(QStringLiteral("st") + s, NullIfEmpty(card.State));
            values.insert(QStringLiteral("co") + s, NullIfEmpty(card.County));
            values.insert(QStringLiteral("em") + s, NullIfEmpty(card.Email));
            // Balances are bound in the dialect's money form, not as raw Money.
            values.insert(u'w' + s, m_dialect->moneyValue(card.AvailableAmount));
            values.insert(u'p' + s, m_dialect->moneyValue(card.LoyaltyPoint));
        },
        {{QStringLiteral("now"), m_dialect->dateTimeValue(now)}});
}

void CardImportRepository::remember(const QList<Card>& cards, const QList<int>& fileRows, const QString& fileName,
                                    int operatorId, const QDateTime& now) const
{
    // fileRows must line up with cards index for index. The file name, the time and the operator
    // are shared by every row through :file, :now and :op.
    insertRows(
        m_db,
        QStringLiteral("INSERT INTO CardImport (CardSerial, FileName, FileRow, AvailableAmount, LoyaltyPoint, "
                       "Imported, OperatorID)"),
        QStringLiteral("(:s#, :file, :r#, :w#, :p#, :now, :op)"), cards.size(),
        [&](qsizetype i, int n, QVariantMap& values) {
            const QString s = QString::number(n);
            values.insert(u's' + s, cards.at(i).CardSerial);
            values.insert(u'r' + s, fileRows.at(i));
            values.insert(u'w' + s, m_dialect->moneyValue(cards.at(i).AvailableAmount));
            values.insert(u'p' + s, m_dialect->moneyValue(cards.at(i).LoyaltyPoint));
        },
        {{QStringLiteral("file"), fileName},
         {QStringLiteral("now"), m_dialect->dateTimeValue(now)},
         {QStringLiteral("op"), operatorId}});
}

} // namespace kavuro

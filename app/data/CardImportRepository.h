#pragma once

#include "CardRepository.h"
#include "Money.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

namespace kavuro {

// A card brought in by an earlier import, as CardImport remembers it.
struct ImportedCard
{
    QString fileName;
    int fileRow = 0;
    Money wallet;
    Money points;
};

// Table CardImport and the card rows of an import: what the check reads in
// one go for a whole file, and the writes of one batch, inside the caller's
// write turn and transaction. Every method throws AppError when the
// database fails.
class CardImportRepository
{
public:
    CardImportRepository(QSqlDatabase db, const SqlDialect& dialect) : m_db(std::move(db)), m_dialect(&dialect) {}

    // Every stored card number, read as the till reads it.
    QSet<QString> storedNumbersAsRead() const;
    // Every number that transactions were stored for.
    QSet<QString> numbersWithRows() const;
    // The cards earlier imports brought in, by number.
    QHash<QString, ImportedCard> importedCards() const;
    // Which of these numbers a card or an earlier import holds now.
    QSet<QString> presentAmong(const QStringList& numbers) const;

    // Adds the cards with their balances as given (AvailableAmount,
    // LoyaltyPoint; the caller writes the rows they are the sums of), issued
    // and last visited `now`, valid and never expiring.
    void insertCards(const QList<Card>& cards, const QDateTime& now) const;
    // Remembers the cards as imported from row `fileRows[i]` of the file.
    void remember(const QList<Card>& cards, const QList<int>& fileRows, const QString& fileName,
                  int operatorId, const QDateTime& now) const;

private:
    QSqlDatabase m_db;
    const SqlDialect* m_dialect;
};

} // namespace kavuro

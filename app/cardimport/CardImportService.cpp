/*
 * Checks permission, reads what the import check compares a file against, and stores imported
 * cards a batch at a time. importBatch hashes any NIPs in parallel before taking the write turn,
 * then storeBatch takes the turn and one transaction, skips numbers already present, and writes
 * the cards, their opening balances and the import note together. recordSummary writes one
 * user-log row with the counts that summaryText formats.
 */
#include "CardImportService.h"

#include "CashierLimits.h"
#include "OperatorRepository.h"
#include "PasswordHash.h"
#include "SettingRepository.h"
#include "Sql.h"
#include "TillWriteTurn.h"
#include "TransactionRepository.h"

#include <QtConcurrent/QtConcurrentMap>

namespace kavuro {

CardImportService::CardImportService(const DataAccess& data, CurrentUserInfo user)
    : m_data(data), m_user(std::move(user))
{
}

QString CardImportService::notAllowedMessage()
{
    return QStringLiteral("Solo un Gerente o un Administrador puede importar tarjetas.");
}

bool CardImportService::allowed() const
{
    return canApprove(m_user.Role);
}

KnownCards CardImportService::knownCards() const
{
    const CardImportRepository repository(m_data.main(), m_data.dialect());
    KnownCards known;
    known.stored = repository.storedNumbersAsRead();
    known.withRows = repository.numbersWithRows();
    known.imported = repository.importedCards();
    return known;
}

bool CardImportService::nipAsked() const
{
    return SettingRepository(m_data).includeNip();
}

int CardImportService::importBatch(const QList<ImportRow>& rows, const QString& fileName) const
{
    if (!allowed())
        throw AppError(1, notAllowedMessage(), QStringLiteral("Kavuro"));
    // Hashing is the slow part of a row with a NIP: on every processor, before the write turn.
    const bool anyNip = std::any_of(rows.cbegin(), rows.cend(), [](const ImportRow& row) { return !row.nip.isEmpty(); });
    // blockingMapped keeps the input order, so hashes.at(i) belongs to rows.at(i); a row without a
    // NIP gets an empty string at its index.
    const QStringList hashes = anyNip ? QtConcurrent::blockingMapped<QStringList>(rows, [](const ImportRow& row) {
        return row.nip.isEmpty() ? QString() : password::hash(row.nip, password::Strength::Nip);
    })
                                      : QStringList(rows.size());
    const QSqlDatabase& db = m_data.main();
    // Only storeBatch runs inside retryAfterFullDisk, so the hashes are computed once and are not
    // recomputed if the store is run again.
    return retryAfterFullDisk(db, m_data.dialect().engine(), [&] { return storeBatch(rows, hashes, fileName); });
}

int CardImportService::storeBatch(const QList<ImportRow>& rows, const QStringList& hashes,
                                  const QString& fileName) const
{
    const QSqlDatabase& db = m_data.main();
    const SqlDialect& dialect = m_data.dialect();
    const CardImportRepository imports(db, dialect);
    // The write turn is declared before the transaction guard, so it is taken before the
    // transaction begins and released after the guard is destroyed, covering the whole
    // transaction.
    const TillWriteTurn turn(db, dialect.engine());
    TransactionGuard transaction(db, dialect);
    QStringList numbers;
    for (const ImportRow& row : rows)
        numbers << row.card.CardSerial;
    // Stored numbers are read again inside the transaction, after the check, so a card that came
    // in since then, from another batch or run, is skipped rather than written twice.
    const QSet<QString> present = imports.presentAmong(numbers);
    QList<Card> cards;
    QList<int> fileRows;
    QList<TransactionRepository::OpeningBalance> balances;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (present.contains(rows.at(i).card.CardSerial))
            continue;
        Card card = rows.at(i).card;
        // CustomerNum holds the NIP's hash, or an empty string when the row had no NIP.
        card.CustomerNum = hashes.at(i);
        balances << TransactionRepository::OpeningBalance{card.CardSerial, card.AvailableAmount, card.LoyaltyPoint};
        fileRows << rows.at(i).fileRow;
        cards << std::move(card);
    }
    const QDateTime now = QDateTime::currentDateTime();
    imports.insertCards(cards, now);
    TransactionRepository(db, dialect)
        .insertOpeningBalances(balances, {fileName, m_user.FirstName + u' ' + m_user.LastName,
                                          m_user.UserId, m_user.Branch, now.date()});
    imports.remember(cards, fileRows, fileName, m_user.UserId, now);
    transaction.commit();
    // The caller adds this to the summary's added count and counts the rest of the batch as
    // already imported.
    return int(cards.size());
}

QString CardImportService::summaryText(const ImportSummary& summary)
{
    return QStringLiteral("Importación de clientes de %1: %2 agregadas, %3 rechazadas, %4 ya importadas%5")
        .arg(summary.fileName)
        .arg(summary.added)
        .arg(summary.refused)
        .arg(summary.alreadyImported)
        .arg(summary.stopped ? QStringLiteral(" (detenida antes del final)") : QString());
}

void CardImportService::recordSummary(const ImportSummary& summary, const QDateTime& when) const
{
    OperatorRepository(m_data.main()).recordActivity(m_user.LoginName, OperatorRepository::userLogText(when),
                                                     summaryText(summary));
}

} // namespace kavuro

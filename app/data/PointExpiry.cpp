/*
 * Expires lapsed point lots at most once per day across all PCs. runOncePerDay first claims the
 * day on the Company row; expireAll then visits each card that has lapsed lots and expires it in
 * its own transaction, retrying after a full disk. Within a card, lots are grouped by expiry date,
 * each group yields one negative Expiry transaction capped by the remaining balance, and the
 * card's balance is lowered once by the total.
 */
#include "PointExpiry.h"

#include "CompanyRepository.h"
#include "Sql.h"
#include "TillWriteTurn.h"
#include "TransKind.h"

#include <QLocale>

namespace kavuro {

PointExpiry::PointExpiry(const DataAccess& data, CurrentUserInfo user)
    : m_data(data), m_user(std::move(user)), m_cards(data.main(), data.dialect()),
      m_transactions(data.main(), data.dialect()), m_lots(data.main(), data.dialect())
{
}

QString PointExpiry::reasonFor(const QDate& lastDay)
{
    return QStringLiteral("Vencimiento de puntos al %1").arg(lastDay.toString(QStringLiteral("dd/MM/yyyy")));
}

QString PointExpiry::summary(const RunOutcome& outcome)
{
    if (outcome.cards == 0)
        return QStringLiteral("No había puntos vencidos.");
    return QStringLiteral("Se vencieron %1 puntos de %2 tarjeta(s).")
        .arg(outcome.points.format(QLocale()))
        .arg(outcome.cards);
}

PointExpiry::CardOutcome PointExpiry::expireCard(const QString& serial, const QDate& today) const
{
    const QSqlDatabase& db = m_data.main();
    TillWriteTurn turn(db, m_data.dialect().engine());
    TransactionGuard transaction(db, m_data.dialect());
    // Locked before its lots are read: whoever comes second finds them drawn.
    const auto locked = m_transactions.lockBalance(serial, TransactionRepository::CardRule::Active);
    // No active card under this serial gives a zeroed outcome, and nothing is written.
    if (!locked)
        return {};
    CardOutcome outcome;
    outcome.points = locked->card.LoyaltyPoint;
    QList<PointLot> lots = m_lots.lapsed(serial, today);
    if (lots.isEmpty())
        return outcome;
    // Never below zero, even where the lots hold more than the card.
    Money balance = locked->card.LoyaltyPoint;
    // Example: with a balance of 30.00 and lapsed groups of 20.00 and then 25.00, the first row
    // expires 20.00 and the second only 10.00; the loop stops at zero and later groups stay as
    // they are.
    while (!lots.isEmpty() && balance > Money()) {
        const std::optional<QDate> lastDay = lots.first().ExpiresOn;
        QList<PointLot> sameDay;
        Money total;
        while (!lots.isEmpty() && lots.first().ExpiresOn == lastDay) {
            total = total + lots.first().PointLeft;
            sameDay.append(lots.takeFirst());
        }
        const Money expired = std::min(total, balance);
        TransTabRow row;
        row.TransKind = int(TransKind::Expiry);
        row.CardSerial = serial;
        row.Point = -expired;
        row.SumAmount = Money();
        row.Reason = reasonFor(*lastDay);
        row.RetailerNum = m_user.Branch;
        row.Cashier = m_user.FirstName + u' ' + m_user.LastName; // as the office's other rows
        row.CashierID = m_user.UserId;
        // The row is inserted first so its ID can tie the drawn lots to this expiry.
        const qint64 transId = m_transactions.insertOfficeRow(row, std::nullopt);
        m_lots.drawFrom(sameDay, transId, expired);
        balance = balance - expired;
        outcome.expired = outcome.expired + expired;
    }
    if (outcome.expired > Money()) {
        const auto after = m_cards.addToBalances(serial, Money(), -outcome.expired, Money());
        // When addToBalances returns no card, the balance computed here is reported.
        outcome.points = after ? after->LoyaltyPoint : balance;
    }
    transaction.commit();
    return outcome;
}

PointExpiry::RunOutcome PointExpiry::expireAll(const QDate& today) const
{
    RunOutcome run;
    for (const QString& serial : m_lots.cardsWithLapsed(today)) {
        const CardOutcome card = retryAfterFullDisk(m_data.main(), m_data.dialect().engine(),
                                                    [&] { return expireCard(serial, today); });
        if (card.expired > Money()) {
            ++run.cards;
            run.points = run.points + card.expired;
        }
    }
    return run;
}

bool PointExpiry::claimDay(const QDate& today) const
{
    const QSqlDatabase& db = m_data.main();
    TillWriteTurn turn(db, m_data.dialect().engine());
    TransactionGuard transaction(db, m_data.dialect());
    const CompanyRepository company(db);
    company.lockCompanyRow(m_data.dialect().engine());
    const auto last = company.pointExpiryRunDay();
    // A stored day equal to or later than today means another run already claimed it; the Company
    // row lock makes a concurrent PC wait and then see the new day.
    if (last && *last >= today)
        return false;
    company.setPointExpiryRunDay(today);
    transaction.commit();
    return true;
}

std::optional<PointExpiry::RunOutcome> PointExpiry::runOncePerDay(const QDate& today) const
{
    // Claimed first: a second PC starting meanwhile leaves the run to this one.
    if (!claimDay(today))
        return std::nullopt;
    return expireAll(today);
}

} // namespace kavuro

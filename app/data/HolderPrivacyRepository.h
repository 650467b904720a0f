#pragma once

#include "DataAccess.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace kavuro {

class SqlDialect;

// One change of a holder's consent to promotional mail (CardConsent).
struct ConsentRow
{
    qint64 CardID = 0;
    QString CardSerial;
    bool Accepted = false;
    QDateTime Recorded;
    QString RecordedBy; // the user who recorded it
    QString Source;     // how: enrolment, the card's screen, the company's choice, a reply
    QString Email;      // the address the consent covered
};

// What the holders' privacy needs of the database: consent and its history,
// bounced addresses, the cards one holder held, and the erasure of a
// holder's data. Writes run inside the caller's write turn and transaction;
// every method throws AppError when the database fails.
class HolderPrivacyRepository
{
public:
    HolderPrivacyRepository(QSqlDatabase main, const SqlDialect& dialect) : m_db(std::move(main)), m_dialect(&dialect)
    {
    }
    explicit HolderPrivacyRepository(const DataAccess& data) : HolderPrivacyRepository(data.main(), data.dialect()) {}

    // Sets the card's consent (a token is given when it has none) and adds
    // the change to its history. False when there is no such card.
    bool recordConsent(qint64 cardId, bool accepted, const QDateTime& when, const QString& by,
                       const QString& source) const;
    // The history of these cards, oldest first.
    QList<ConsentRow> consentHistory(const QList<qint64>& cardIds) const;
    // The card whose unsubscribe token this is.
    std::optional<qint64> cardOfToken(const QString& token) const;

    // Marks the card's address as bounced, when it is still `address`.
    bool markBounced(qint64 cardId, const QString& address, const QDateTime& when) const;

    // Every card number of the holder of `serial`, following replacements
    // both ways, in the order they were issued (by ID).
    QStringList holderCards(const QString& serial) const;
    QList<qint64> idsOf(const QStringList& serials) const;

    // Erases the holder's personal data from the cards (names, address,
    // phone, age, e-mail, photo path, NIP, token), from their consent
    // history and from the recipients of past mailings; the cards, their
    // balances and rows stay, marked as anonymised with who, when and why,
    // and inactive ("Inactiva", blocked) for the tills.
    void anonymise(const QStringList& serials, const QDateTime& when, const QString& by,
                   const QString& reason) const;

    // The highest card ID enrolled before consent was asked, while the
    // company has not chosen what those cards get.
    std::optional<qint64> existingCardsToChoose() const;
    // Records the company's choice for those cards once: each card without a
    // recorded consent gets it, with a history row. Returns the cards changed.
    int applyExistingCardsChoice(bool accepted, const QDateTime& when, const QString& by) const;

    // The company's choice's setting, and the history's source texts.
    static QString existingChoiceSetting() { return QStringLiteral("PROMOCIONES_EXISTENTES"); }
    static QString existingUpToSetting() { return QStringLiteral("PROMOCIONES_HASTA"); }

private:
    void giveMissingTokens() const;

    QSqlDatabase m_db;
    const SqlDialect* m_dialect;
};

} // namespace kavuro

/*
 * Stores and reads holders' consent to promotional mail, its CardConsent history, bounce marks and
 * unsubscribe tokens. It also finds every card a holder held by following replacement
 * transactions, and erases a holder's personal data. Every statement runs on the one connection
 * given at construction, and times pass through the dialect's dateTimeValue. Consent writes update
 * Card first and only then append a history row copied from Card, so the history keeps the address
 * in force at that moment. The company's one-time choice for older cards is read from two Setting
 * rows; when the choice is to accept, consenting cards that lack a token get one.
 */
#include "HolderPrivacyRepository.h"

#include "CardRepository.h"
#include "FieldValues.h"
#include "Sql.h"
#include "SqlDialect.h"
#include "StoredDate.h"

#include <QSet>

namespace kavuro {

namespace {

// Card.Active "Inactiva": the tills refuse it.
constexpr int kInactive = 4;
// Source text written into the history rows that the company's choice for older cards creates.
const QString kCompanyChoice = QStringLiteral("Elección de la empresa (tarjetas anteriores)");

// Builds a comma-separated list of named placeholders and fills values with their bindings: prefix
// "id" and count 3 give ":id0, :id1, :id2", bound to valueAt(0), valueAt(1) and valueAt(2). IN
// lists are written this way because one placeholder cannot bind a whole list.
QString placeholders(const QString& prefix, qsizetype count, QVariantMap* values, const auto& valueAt)
{
    QStringList names;
    for (qsizetype i = 0; i < count; ++i) {
        const QString name = prefix + QString::number(i);
        names << u':' + name;
        values->insert(name, valueAt(i));
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

bool HolderPrivacyRepository::recordConsent(qint64 cardId, bool accepted, const QDateTime& when, const QString& by,
                                            const QString& source) const
{
    // Converted once so that the Card row and its history row carry the same stored time.
    const QVariant at = m_dialect->dateTimeValue(when);
    // Anonymised cards are not touched, so they return false like missing IDs. COALESCE keeps an
    // existing token; a fresh token is generated on every call but is stored only when the card
    // has none.
    QSqlQuery update =
        runSql(m_db,
               QStringLiteral("UPDATE Card SET PromoConsent = :accepted, PromoConsentDate = :when, "
                              "PromoConsentBy = :by, UnsubscribeToken = COALESCE(UnsubscribeToken, :token) "
                              "WHERE ID = :id AND Anonymised IS NULL"),
               {{QStringLiteral("accepted"), accepted ? 1 : 0},
                {QStringLiteral("when"), at},
                {QStringLiteral("by"), NullIfEmpty(by)},
                {QStringLiteral("token"), CardRepository::newUnsubscribeToken()},
                {QStringLiteral("id"), cardId}});
    // No row changed means no such card or an anonymised one, and then no history row is appended.
    if (update.numRowsAffected() <= 0)
        return false;
    // Copies the serial and the current Email from the card just updated, so the history shows
    // which address the consent covered.
    runSql(m_db,
           QStringLiteral("INSERT INTO CardConsent (CardID, CardSerial, Accepted, Recorded, RecordedBy, Source, "
                          "Email) SELECT ID, CardSerial, :accepted, :when, :by, :source, Email FROM Card "
                          "WHERE ID = :id"),
           {{QStringLiteral("accepted"), accepted ? 1 : 0},
            {QStringLiteral("when"), at},
            {QStringLiteral("by"), NullIfEmpty(by)},
            {QStringLiteral("source"), source},
            {QStringLiteral("id"), cardId}});
    return true;
}

QList<ConsentRow> HolderPrivacyRepository::consentHistory(const QList<qint64>& cardIds) const
{
    // An empty IN () list is not valid SQL, so empty input returns before any query.
    if (cardIds.isEmpty())
        return {};
    QVariantMap values;
    const QString ids =
        placeholders(QStringLiteral("id"), cardIds.size(), &values, [&](qsizetype i) { return cardIds[i]; });
    QSqlQuery query = runSql(m_db,
                             QStringLiteral("SELECT CardID, CardSerial, Accepted, Recorded, RecordedBy, Source, "
                                            "Email FROM CardConsent WHERE CardID IN (%1) ORDER BY ConsentID")
                                 .arg(ids),
                             values);
    QList<ConsentRow> rows;
    // Rows arrive in ConsentID order, which is insertion order across all the given cards.
    while (query.next()) {
        ConsentRow& row = rows.emplace_back();
        row.CardID = query.value(0).toLongLong();
        row.CardSerial = FieldText(query.value(1));
        row.Accepted = query.value(2).toInt() != 0;
        row.Recorded = storedDateTime(query.value(3));
        row.RecordedBy = FieldText(query.value(4));
        row.Source = FieldText(query.value(5));
        row.Email = FieldText(query.value(6));
    }
    return rows;
}

std::optional<qint64> HolderPrivacyRepository::cardOfToken(const QString& token) const
{
    // Empty text, or text that isStorableText rejects, gives no card without querying.
    if (token.isEmpty() || !isStorableText(token))
        return std::nullopt;
    QSqlQuery query = runSql(m_db, QStringLiteral("SELECT ID FROM Card WHERE UnsubscribeToken = :token"),
                             {{QStringLiteral("token"), token}});
    if (!query.next())
        return std::nullopt;
    return query.value(0).toLongLong();
}

bool HolderPrivacyRepository::markBounced(qint64 cardId, const QString& address, const QDateTime& when) const
{
    // A bounce counts only while the card still has the address that bounced, compared trimmed and
    // case-insensitively; if the address has changed, nothing is marked and the method returns
    // false.
    QSqlQuery query = runSql(m_db,
                             QStringLiteral("UPDATE Card SET EmailBounced = :when WHERE ID = :id AND "
                                            "LOWER(TRIM(Email)) = LOWER(:address)"),
                             {{QStringLiteral("when"), m_dialect->dateTimeValue(when)},
                              {QStringLiteral("id"), cardId},
                              {QStringLiteral("address"), address.trimmed()}});
    return query.numRowsAffected() > 0;
}

QStringList HolderPrivacyRepository::holderCards(const QString& serial) const
{
    // A replacement's two rows point at each other: out of the old card, into the new one.
    QSet<QString> seen{serial};
    // Breadth-first walk: each serial taken from pending is matched on either side of a TransKind
    // 3 row joined by LinkedTransID to a TransKind 4 row, and both serials of each match are
    // queued once. If A was replaced by B and B by C, starting at A finds A–B, then from B finds
    // B–C, then C; seen ends with A, B and C. seen stops repeats and cycles.
    QStringList pending{serial};
    while (!pending.isEmpty()) {
        const QString current = pending.takeFirst();
        QSqlQuery query =
            runSql(m_db,
                   QStringLiteral("SELECT o.CardSerial, i.CardSerial FROM TransTab o JOIN TransTab i ON "
                                  "i.TransID = o.LinkedTransID WHERE o.TransKind = 3 AND i.TransKind = 4 AND "
                                  "(o.CardSerial = :serial OR i.CardSerial = :other)"),
                   {{QStringLiteral("serial"), current}, {QStringLiteral("other"), current}});
        while (query.next()) {
            for (int column : {0, 1}) {
                const QString linked = query.value(column).toString();
                if (!seen.contains(linked)) {
                    seen.insert(linked);
                    pending << linked;
                }
            }
        }
    }
    // Issued order: by the card's ID; a number whose card was deleted goes last.
    QList<std::pair<qint64, QString>> ordered;
    // seen has no order, so each number's Card ID is looked up for sorting. A number without a
    // card gets the largest qint64 and sorts after every real ID, with ties broken by the number's
    // text.
    for (const QString& number : std::as_const(seen)) {
        const QVariant id = scalar(m_db, QStringLiteral("SELECT ID FROM Card WHERE CardSerial = :serial"),
                                   {{QStringLiteral("serial"), number}});
        ordered.append({id.isNull() ? std::numeric_limits<qint64>::max() : id.toLongLong(), number});
    }
    std::sort(ordered.begin(), ordered.end());
    QStringList cards;
    for (const auto& [id, number] : std::as_const(ordered))
        cards << number;
    return cards;
}

QList<qint64> HolderPrivacyRepository::idsOf(const QStringList& serials) const
{
    // Same guard as consentHistory: no serials means no query.
    if (serials.isEmpty())
        return {};
    QVariantMap values;
    const QString list = placeholders(QStringLiteral("s"), serials.size(), &values,
                                      [&](qsizetype i) { return serials[i]; });
    QSqlQuery query =
        runSql(m_db, QStringLiteral("SELECT ID FROM Card WHERE CardSerial IN (%1) ORDER BY ID").arg(list), values);
    QList<qint64> ids;
    while (query.next())
        ids << query.value(0).toLongLong();
    return ids;
}

void HolderPrivacyRepository::anonymise(const QStringList& serials, const QDateTime& when, const QString& by,
                                        const QString& reason) const
{
    // Each of the holder's cards is erased separately; serials with no card were already dropped
    // by idsOf.
    const QList<qint64> ids = idsOf(serials);
    for (const qint64 id : ids) {
        // Past mailings named the holder by card and by address: both go.
        const QString address =
            FieldText(scalar(m_db, QStringLiteral("SELECT Email FROM Card WHERE ID = :id"), {{QStringLiteral("id"), id}}));
        // Clears recipients linked by card or by the same trimmed, case-folded address. The
        // :address <> '' test stops a card without an address from matching every recipient whose
        // Email is empty.
        runSql(m_db,
               QStringLiteral("UPDATE MailRunRecipient SET Name = NULL, Email = '' WHERE CardID = :id OR "
                              "(:address <> '' AND LOWER(TRIM(Email)) = LOWER(:same))"),
               {{QStringLiteral("id"), id}, {QStringLiteral("address"), address}, {QStringLiteral("same"), address}});
        // History rows keep their answer, date and source; only the address is removed.
        runSql(m_db, QStringLiteral("UPDATE CardConsent SET Email = NULL WHERE CardID = :id"),
               {{QStringLiteral("id"), id}});
        // Clears the personal columns and drops the token so the card's unsubscribe link no longer
        // resolves. It also withdraws consent and stamps who, when and why. The three updates
        // depend on the caller's transaction to stand or fall together.
        runSql(m_db,
               QStringLiteral("UPDATE Card SET CustomerNum = NULL, FirstName = NULL, LastName = NULL, Phone1 = NULL, "
                              "Age = NULL, Address = NULL, Postal = NULL, City = NULL, State = NULL, County = NULL, "
                              "Email = NULL, pic = NULL, UnsubscribeToken = NULL, PromoConsent = 0, "
                              "EmailBounced = NULL, Anonymised = :when, AnonymisedBy = :by, "
                              "AnonymisedReason = :reason, Active = :inactive, Boletin = :blocked WHERE ID = :id"),
               {{QStringLiteral("when"), m_dialect->dateTimeValue(when)},
                // Without a NIP any NIP would do: nobody uses the card again.
                {QStringLiteral("inactive"), kInactive},
                {QStringLiteral("blocked"), m_dialect->boolValue(true)},
                {QStringLiteral("by"), NullIfEmpty(by)},
                {QStringLiteral("reason"), reason},
                {QStringLiteral("id"), id}});
    }
}

std::optional<qint64> HolderPrivacyRepository::existingCardsToChoose() const
{
    // The choice is made once: any row under the choice setting means it is already recorded, and
    // nothing more is offered.
    const QVariant chosen =
        scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM Setting WHERE SettingType = :type"),
               {{QStringLiteral("type"), existingChoiceSetting()}});
    if (chosen.toLongLong() > 0)
        return std::nullopt;
    QSqlQuery query = runSql(m_db, QStringLiteral("SELECT SettingValue FROM Setting WHERE SettingType = :type"),
                             {{QStringLiteral("type"), existingUpToSetting()}});
    if (!query.next())
        return std::nullopt;
    bool ok = false;
    // The limit is stored as text. " 120 " gives 120; "abc", 0 or a negative value gives nullopt.
    const qint64 upTo = query.value(0).toString().trimmed().toLongLong(&ok);
    return ok && upTo > 0 ? std::optional<qint64>(upTo) : std::nullopt;
}

int HolderPrivacyRepository::applyExistingCardsChoice(bool accepted, const QDateTime& when, const QString& by) const
{
    // Checked again here, so a second call after the choice was recorded returns 0 without
    // writing.
    const std::optional<qint64> upTo = existingCardsToChoose();
    if (!upTo)
        return 0;
    // The choice is recorded first, so existingCardsToChoose returns nothing from then on.
    runSql(m_db, QStringLiteral("INSERT INTO Setting (SettingType, SettingValue) VALUES (:type, :value)"),
           {{QStringLiteral("type"), existingChoiceSetting()},
            {QStringLiteral("value"), accepted ? QStringLiteral("Aceptan") : QStringLiteral("No aceptan")}});
    // Cards whose holder was asked since (their consent has a date) keep their answer.
    const QVariantMap values{{QStringLiteral("accepted"), accepted ? 1 : 0},
                             {QStringLiteral("when"), m_dialect->dateTimeValue(when)},
                             {QStringLiteral("by"), NullIfEmpty(by)},
                             {QStringLiteral("source"), kCompanyChoice},
                             {QStringLiteral("upTo"), *upTo}};
    // Filter shared by both statements: cards up to the limit with no consent date that are not
    // anonymised.
    const QString cards = QStringLiteral("ID <= :upTo AND PromoConsentDate IS NULL AND Anonymised IS NULL");
    // The history INSERT must run before the Card UPDATE. The update sets PromoConsentDate, and
    // after that the same filter would match no cards.
    runSql(m_db,
           QStringLiteral("INSERT INTO CardConsent (CardID, CardSerial, Accepted, Recorded, RecordedBy, Source, "
                          "Email) SELECT ID, CardSerial, :accepted, :when, :by, :source, Email FROM Card WHERE %1")
               .arg(cards),
           values);
    // The UPDATE has no :source placeholder, so that value is removed from its bindings.
    QVariantMap update = values;
    update.remove(QStringLiteral("source"));
    QSqlQuery changed = runSql(m_db,
                               QStringLiteral("UPDATE Card SET PromoConsent = :accepted, PromoConsentDate = :when, "
                                              "PromoConsentBy = :by WHERE %1")
                                   .arg(cards),
                               update);
    // Only accepting cards need unsubscribe tokens; a refusal leaves existing tokens as they are.
    if (accepted)
        giveMissingTokens();
    return changed.numRowsAffected();
}

void HolderPrivacyRepository::giveMissingTokens() const
{
    // Scans all cards, not only the choice's range, so any consenting, non-anonymised card still
    // without a token gets one.
    QSqlQuery query = runSql(
        m_db, QStringLiteral("SELECT ID FROM Card WHERE PromoConsent = 1 AND UnsubscribeToken IS NULL AND "
                             "Anonymised IS NULL"));
    // IDs are collected first, so the updates do not run while the select is still being read.
    QList<qint64> ids;
    while (query.next())
        ids << query.value(0).toLongLong();
    for (const qint64 id : std::as_const(ids))
        runSql(m_db, QStringLiteral("UPDATE Card SET UnsubscribeToken = :token WHERE ID = :id"),
               {{QStringLiteral("token"), CardRepository::newUnsubscribeToken()}, {QStringLiteral("id"), id}});
}

} // namespace kavuro

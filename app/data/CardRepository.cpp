/*
 * Reads and writes the Card table for the screens and the till: single cards by number or ID,
 * status lists and pages, prefix searches, form inserts and updates, balance changes and card
 * replacement. The list methods share one path. condition turns a CardListFilter into WHERE text
 * and named values; list runs it whole, and pageSql wraps it with an ID keyset and a LIMIT. Engine
 * differences (dates, money, month parts, row locks) come from the SqlDialect, and the form writes
 * hold a TillWriteTurn while their statement runs.
 */
#include "CardRepository.h"

#include "FieldValues.h"
#include "Sql.h"
#include "StoredDate.h"
#include "TillWriteTurn.h"

#include <QRandomGenerator>
#include <QStringList>

namespace kavuro {

namespace {

// The ExpMode under which insert and update also write ExpDate from the card; under other modes
// ExpDate is left out.
constexpr int kManualExpiry = 4;

// readList reads these by position, from 0 (ID) to 9 (Anonymised), so the order must not change.
const QString kListColumns =
    QStringLiteral("SELECT ID, CardSerial, FirstName, LastName, Email, AvailableAmount, LoyaltyPoint, "
                   "Active, PromoConsent, Anonymised FROM Card");

// Reads a code column that may come back as a number or as text: " 12 " gives 12, while "abc" or
// NULL gives no value.
std::optional<int> code(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    if (isWholeNumber(value))
        return value.toInt();
    bool ok = false;
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

// Only a clear "no" reads as false; anything else that is stored reads as set.
std::optional<bool> flag(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    if (isWholeNumber(value))
        return value.toLongLong() != 0;
    const QString text = value.toString().trimmed().toLower();
    // So "0", "FALSE" and " f " read false, while "no" or "2" read true.
    return !(text == QLatin1String("0") || text == QLatin1String("false") || text == QLatin1String("f"));
}

// Card number → text columns written from a form, in the order of the form.
struct TextColumn
{
    const char* column;
    // A pointer to member, so insert and update can read card.*field for each column in one loop.
    QString Card::*field;
};

// insert writes every entry; update skips CardSerial.
constexpr TextColumn kTextColumns[] = {
    {"CardSerial", &Card::CardSerial},
    {"FirstName", &Card::FirstName},
    {"LastName", &Card::LastName},
    {"Phone1", &Card::Phone1},
    {"Age", &Card::Age},
    {"Address", &Card::Address},
    {"City", &Card::City},
    {"State", &Card::State},
    {"County", &Card::County},
    {"Postal", &Card::Postal},
    {"Email", &Card::Email},
};

// What QString::trimmed() takes from the ends of a text.
QString blanks()
{
    // Built once, on first use, by testing every code point up to U+3000 with QChar::isSpace, the
    // test trimmed() uses. numberTaken passes the result to SQL TRIM, so the database strips the
    // same characters.
    static const QString all = [] {
        QString chars;
        for (char16_t c = 0; c <= 0x3000; ++c)
            if (QChar(c).isSpace())
                chars += QChar(c);
        return chars;
    }();
    return all;
}

} // namespace

QString CardRepository::newUnsubscribeToken()
{
    // 128 bits from the system's secure source: not to be guessed from a
    // card number, nor from another card's token.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    // The 16 random bytes become 32 lowercase hex characters.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

// Turns every apostrophe into a hyphen, then trims the ends: " 12'34 " becomes "12-34".
QString CardRepository::cleanCardNumber(const QString& typed)
{
    QString number = typed;
    number.replace(u'\'', u'-');
    return number.trimmed();
}

QVariant CardRepository::dateValue(const QDateTime& value) const
{
    // An invalid date is bound as a null QVariant, so the column is written as NULL.
    return value.isValid() ? m_dialect->dateTimeValue(value) : QVariant();
}

std::optional<Card> CardRepository::findForTill(const QSqlDatabase& db, const QString& serial, const QDate& today)
{
    // Whether points lapsed is asked in the same statement: a till reads a
    // card before every operation, and on the server a statement is a round trip.
    QSqlQuery& query = runPrepared(
        db,
        QStringLiteral("SELECT CustomerNum, FirstName, LastName, SumAmount, LoyaltyPoint, AvailableAmount, "
                       "LastVisited, ExpMode, ExpDate, Active, Boletin, EXISTS (SELECT 1 FROM PointLot l WHERE "
                       "l.CardSerial = Card.CardSerial AND l.PointLeft > 0 AND l.ExpiresOn < :today) "
                       "FROM Card WHERE CardSerial = :serial"),
        {{QStringLiteral("serial"), serial}, {QStringLiteral("today"), today.toString(Qt::ISODate)}});
    // today is bound as yyyy-MM-dd text for the ExpiresOn comparison. Only the first row is read,
    // and no row leaves the optional empty.
    std::optional<Card> card;
    if (query.next()) {
        card.emplace();
        card->CardSerial = serial;
        card->CustomerNum = FieldText(query.value(0));
        card->FirstName = FieldText(query.value(1));
        card->LastName = FieldText(query.value(2));
        card->SumAmount = Money::fromVariant(query.value(3));
        card->LoyaltyPoint = Money::fromVariant(query.value(4));
        card->AvailableAmount = Money::fromVariant(query.value(5));
        card->LastVisited = storedDateTime(query.value(6));
        card->ExpMode = code(query.value(7));
        card->ExpDate = storedDateTime(query.value(8));
        card->Active = code(query.value(9));
        card->Boletin = flag(query.value(10));
        // True only when some lot with points left expired before today; NULL counts as false.
        card->PointsLapsed = flag(query.value(11)).value_or(false);
    }
    // A statement left open would hold an old snapshot into the next write.
    query.finish();
    return card;
}

std::optional<qint64> CardRepository::idOf(const QString& serial) const
{
    // Matches the number exactly as stored, without cleaning.
    QSqlQuery query = runSql(m_db, QStringLiteral("SELECT ID FROM Card WHERE CardSerial = :serial"),
                             {{QStringLiteral("serial"), serial}});
    if (!query.next())
        return std::nullopt;
    return query.value(0).toLongLong();
}

std::optional<Card> CardRepository::findById(qint64 id) const
{
    QSqlQuery query =
        runSql(m_db,
               QStringLiteral("SELECT ID, CardSerial, CustomerNum, FirstName, LastName, Phone1, "
                              "Age, Address, Postal, City, State, County, Email, pic, "
                              "AvailableAmount, LoyaltyPoint, SumAmount, IssueDate, LastVisited, "
                              "Active, Boletin, ExpMode, ExpValue, ExpDate, PromoConsent, PromoConsentDate, "
                              "PromoConsentBy, UnsubscribeToken, EmailBounced, Anonymised FROM Card WHERE ID = :id"),
               {{QStringLiteral("id"), id}});
    if (!query.next())
        return std::nullopt;
    Card card;
    card.ID = query.value(0).toLongLong();
    // The pointers follow columns 1 to 13 of the SELECT, and the loop fills them by position; a
    // new column here shifts every numbered read below.
    QString* texts[] = {&card.CardSerial, &card.CustomerNum, &card.FirstName, &card.LastName, &card.Phone1,
                        &card.Age,        &card.Address,     &card.Postal,    &card.City,     &card.State,
                        &card.County,     &card.Email,       &card.pic};
    int column = 1;
    for (QString* text : texts)
        *text = FieldText(query.value(column++));
    card.AvailableAmount = Money::fromVariant(query.value(14));
    card.LoyaltyPoint = Money::fromVariant(query.value(15));
    card.SumAmount = Money::fromVariant(query.value(16));
    card.IssueDate = storedDateTime(query.value(17));
    card.LastVisited = storedDateTime(query.value(18));
    card.Active = code(query.value(19));
    card.Boletin = flag(query.value(20));
    card.ExpMode = code(query.value(21));
    card.ExpValue = code(query.value(22));
    card.ExpDate = storedDateTime(query.value(23));
    // A NULL consent reads as not given.
    card.PromoConsent = flag(query.value(24)).value_or(false);
    card.PromoConsentDate = storedDateTime(query.value(25));
    card.PromoConsentBy = FieldText(query.value(26));
    card.UnsubscribeToken = FieldText(query.value(27));
    card.EmailBounced = storedDateTime(query.value(28));
    card.Anonymised = storedDateTime(query.value(29));
    return card;
}

bool CardRepository::serialInUse(const QString& serial) const
{
    // Compares the number exactly as stored, unlike numberTaken, which cleans each stored number
    // first.
    return scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM Card WHERE CardSerial = :serial"),
                  {{QStringLiteral("serial"), serial}})
               .toLongLong() > 0;
}

// REPLACE and then TRIM over the blanks() set repeat cleanCardNumber in SQL, so a stored " 9'1"
// counts as taken for "9-1".
bool CardRepository::numberTaken(const QString& number) const
{
    // Every stored number read as the till reads it, for those stored before
    // enrolment cleaned them: a scan of the table, once per enrolment.
    return scalar(m_db,
                  QStringLiteral("SELECT COUNT(*) FROM Card WHERE "
                                 "TRIM(REPLACE(CardSerial, '''', '-'), :blanks) = :number"),
                  {{QStringLiteral("number"), number}, {QStringLiteral("blanks"), blanks()}})
               .toLongLong() > 0;
}

bool CardRepository::numberHasHistory(const QString& number) const
{
    // LIMIT 1 stops at the first transaction; only whether one exists matters.
    QSqlQuery query =
        runSql(m_db, QStringLiteral("SELECT 1 FROM TransTab WHERE CardSerial = :number LIMIT 1"),
               {{QStringLiteral("number"), number}});
    return query.next();
}

QString CardRepository::statusCondition(CardList which) const
{
    // Blocked means any nonzero Active, whatever the expiry.
    if (which == CardList::Blocked)
        return QStringLiteral("Active <> 0");
    // Mode 2 expires at the start of the day ExpValue months after the issue
    // day, a day past the month's end meaning its last day. Counted in whole
    // months so that both engines agree at every month's end.
    const QString issueMonths = QStringLiteral("(%1 * 12 + %2)")
                                    .arg(m_dialect->yearOf(QStringLiteral("IssueDate")),
                                         m_dialect->monthOf(QStringLiteral("IssueDate")));
    // With monthIndex = year*12 + month from listValues, a card issued in month 11 of one year and
    // checked in month 2 of the next has (Y+1)*12+2 − (Y*12+11) = 3 months elapsed.
    const QString elapsed = QStringLiteral("(CAST(:monthIndex AS INTEGER) - %1)").arg(issueMonths);
    // Still valid while fewer than ExpValue months have elapsed, or exactly ExpValue months with
    // an issue day after dayLimit. For example, ExpValue 3, 3 months elapsed, issued on day 30 and
    // checked on day 10 gives 30 > 10, so the card is still valid. On the month's last day
    // dayLimit is 99, so no issue day passes.
    const QString byMonths =
        QStringLiteral("(%1 < ExpValue OR (%1 = ExpValue AND %2 > CAST(:dayLimit AS INTEGER)))")
            .arg(elapsed, m_dialect->dayOf(QStringLiteral("IssueDate")));
    // Active = 0 comes first. Mode 0 never expires; mode 1 lasts while the current month number is
    // below ExpValue; modes 3 and 4 stay valid only while ExpDate is at or after the start of
    // tomorrow.
    if (which == CardList::Valid)
        return QStringLiteral("Active = 0 AND (ExpMode = 0 OR (ExpMode = 1 AND CAST(:month AS INTEGER) < "
                              "ExpValue) OR (ExpMode = 2 AND %1) OR (ExpMode IN (3, 4) AND ExpDate >= "
                              ":tomorrow))")
            .arg(byMonths);
    // The expired list covers Active = 0 cards in modes 1 to 4 that fail the matching test above.
    // A card with a NULL or other ExpMode appears in neither list.
    return QStringLiteral("Active = 0 AND ((ExpMode = 1 AND CAST(:month AS INTEGER) >= ExpValue) OR "
                          "(ExpMode = 2 AND NOT %1) OR (ExpMode IN (3, 4) AND ExpDate < :tomorrow))")
        .arg(byMonths);
}

QString CardRepository::listSql(CardList which) const
{
    return kListColumns + QStringLiteral(" WHERE ") + statusCondition(which) + QStringLiteral(" ORDER BY ID");
}

QVariantMap CardRepository::listValues(CardList which, const QDate& today) const
{
    // The Blocked condition has no placeholders, so it needs no values.
    if (which == CardList::Blocked)
        return {};
    // On the month's last day every later issue day has come too.
    const bool lastDay = today.day() == today.daysInMonth();
    return {{QStringLiteral("month"), today.month()},
            {QStringLiteral("monthIndex"), today.year() * 12 + today.month()},
            {QStringLiteral("dayLimit"), lastDay ? 99 : today.day()},
            {QStringLiteral("tomorrow"), m_dialect->dateTimeValue(today.addDays(1).startOfDay())}};
}

// Reads rows in kListColumns order; any SQL passed here must select those ten columns in that
// order.
QList<Card> CardRepository::readList(const QString& sql, const QVariantMap& values) const
{
    QSqlQuery query = runSql(m_db, sql, values);
    QList<Card> cards;
    while (query.next()) {
        Card card;
        card.ID = query.value(0).toLongLong();
        card.CardSerial = FieldText(query.value(1));
        card.FirstName = FieldText(query.value(2));
        card.LastName = FieldText(query.value(3));
        card.Email = FieldText(query.value(4));
        card.AvailableAmount = Money::fromVariant(query.value(5));
        card.LoyaltyPoint = Money::fromVariant(query.value(6));
        card.Active = code(query.value(7));
        card.PromoConsent = flag(query.value(8)).value_or(false);
        card.Anonymised = storedDateTime(query.value(9));
        cards << card;
    }
    return cards;
}

QList<Card> CardRepository::list(CardList which, const QDate& today) const
{
    // Builds a status filter for today and takes the one filtered list path.
    return list(CardListFilter::of(which, today));
}

QList<Card> CardRepository::search(const QString& typed) const
{
    // Builds a prefix filter from the typed text and takes the same path.
    return list(CardListFilter::search(typed));
}

// Fills where and values for a filter; false means no card can match, so callers run no query. A
// status filter ignores the typed text; otherwise the cleaned text becomes a prefix condition, and
// empty text adds none.
bool CardRepository::condition(const CardListFilter& filter, QString* where, QVariantMap* values) const
{
    where->clear();
    // Both outputs are cleared first, so nothing a caller left in them reaches the statement.
    values->clear();
    QStringList conditions;
    if (filter.status) {
        conditions << u'(' + statusCondition(*filter.status) + u')';
        *values = listValues(*filter.status, filter.today);
    } else {
        const QString prefix = cleanCardNumber(filter.typed);
        // No stored number holds such a character.
        if (!isStorableText(prefix))
            return false;
        // A plain prefix comparison: no wildcard typed by the user counts.
        if (!prefix.isEmpty()) {
            // SUBSTR takes the first :length characters: typed "12'3" cleans to "12-3" and matches
            // numbers whose first four characters are "12-3".
            conditions << QStringLiteral("SUBSTR(CardSerial, 1, CAST(:length AS INTEGER)) = :prefix");
            values->insert(QStringLiteral("length"), int(prefix.size()));
            values->insert(QStringLiteral("prefix"), prefix);
        }
    }
    if (filter.promotions) {
        conditions << QStringLiteral("PromoConsent = :promotions");
        // Consent is stored and compared as 1 or 0.
        values->insert(QStringLiteral("promotions"), *filter.promotions ? 1 : 0);
    }
    *where = conditions.join(QStringLiteral(" AND "));
    // With no status, no prefix and no promotions choice, where stays empty and every card
    // matches.
    return true;
}

QList<Card> CardRepository::list(const CardListFilter& filter) const
{
    QString where;
    QVariantMap values;
    if (!condition(filter, &where, &values))
        return {};
    return readList(kListColumns + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where) +
                        QStringLiteral(" ORDER BY ID"),
                    values);
}

// Returns empty text, which callers take as no page, when count is not positive or the filter can
// match nothing. also is an extra raw condition joined with AND ahead of the filter's own.
QString CardRepository::pageSql(const QString& columns, const CardListFilter& filter, std::optional<qint64> afterId,
                                int count, const QString& also, QVariantMap* values) const
{
    QString where;
    if (count <= 0 || !condition(filter, &where, values))
        return {};
    QStringList conditions;
    if (!also.isEmpty())
        conditions << also;
    if (!where.isEmpty())
        conditions << u'(' + where + u')';
    // The next page starts after the last card shown: an index seek, however far down the list.
    if (afterId) {
        // The last ID of one page, passed as afterId, gives the next: a page ending at ID 40
        // continues with IDs above 40.
        conditions << QStringLiteral("ID > :afterId");
        values->insert(QStringLiteral("afterId"), *afterId);
    }
    values->insert(QStringLiteral("pageSize"), count);
    return columns +
           (conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "))) +
           QStringLiteral(" ORDER BY ID LIMIT :pageSize");
}

QList<Card> CardRepository::listPage(const CardListFilter& filter, std::optional<qint64> afterId,
                                     int count) const
{
    QVariantMap values;
    const QString sql = pageSql(kListColumns, filter, afterId, count, {}, &values);
    return sql.isEmpty() ? QList<Card>() : readList(sql, values);
}

QList<Card> CardRepository::promotionPage(const CardListFilter& filter, std::optional<qint64> afterId,
                                         int count) const
{
    QVariantMap values;
    // Only cards that can receive a promotion come back: consent given, no bounce, not anonymised,
    // a token present and a non-empty address.
    const QString sql = pageSql(
        QStringLiteral("SELECT ID, FirstName, LastName, Email, UnsubscribeToken FROM Card"), filter, afterId, count,
        QStringLiteral("PromoConsent = 1 AND EmailBounced IS NULL AND Anonymised IS NULL AND UnsubscribeToken IS "
                       "NOT NULL AND COALESCE(Email, '') <> ''"),
        &values);
    if (sql.isEmpty())
        return {};
    QSqlQuery query = runSql(m_db, sql, values);
    QList<Card> cards;
    while (query.next()) {
        Card& card = cards.emplace_back();
        card.ID = query.value(0).toLongLong();
        card.FirstName = FieldText(query.value(1));
        card.LastName = FieldText(query.value(2));
        card.Email = FieldText(query.value(3));
        card.UnsubscribeToken = FieldText(query.value(4));
        // PromoConsent is not selected; it is set because the condition required it.
        card.PromoConsent = true;
    }
    return cards;
}

qint64 CardRepository::insert(const Card& card) const
{
    // Builds the column list and a map keyed by column name together, so each placeholder is the
    // column name with a colon.
    QStringList columns;
    QVariantMap values;
    for (const TextColumn& text : kTextColumns) {
        columns << QLatin1String(text.column);
        values.insert(QLatin1String(text.column), NullIfEmpty(card.*text.field));
    }
    columns << QStringLiteral("CustomerNum") << QStringLiteral("pic") << QStringLiteral("IssueDate")
            << QStringLiteral("LastVisited");
    values.insert(QStringLiteral("CustomerNum"), NullIfEmpty(card.CustomerNum));
    values.insert(QStringLiteral("pic"), NullIfEmpty(card.pic));
    values.insert(QStringLiteral("IssueDate"), dateValue(card.IssueDate));
    values.insert(QStringLiteral("LastVisited"), dateValue(card.LastVisited));
    columns << QStringLiteral("PromoConsent") << QStringLiteral("PromoConsentDate")
            << QStringLiteral("PromoConsentBy") << QStringLiteral("UnsubscribeToken");
    values.insert(QStringLiteral("PromoConsent"), card.PromoConsent ? 1 : 0);
    values.insert(QStringLiteral("PromoConsentDate"), dateValue(card.PromoConsentDate));
    values.insert(QStringLiteral("PromoConsentBy"), NullIfEmpty(card.PromoConsentBy));
    values.insert(QStringLiteral("UnsubscribeToken"), NullIfEmpty(card.UnsubscribeToken));
    // Active and ExpMode are named in the INSERT only when the card carries them.
    if (card.Active) {
        columns << QStringLiteral("Active");
        values.insert(QStringLiteral("Active"), *card.Active);
    }
    if (card.ExpMode) {
        columns << QStringLiteral("ExpMode");
        values.insert(QStringLiteral("ExpMode"), *card.ExpMode);
        if (*card.ExpMode == kManualExpiry) {
            columns << QStringLiteral("ExpDate");
            values.insert(QStringLiteral("ExpDate"), dateValue(card.ExpDate));
        }
    }
    QStringList placeholders;
    for (const QString& column : std::as_const(columns))
        placeholders << u':' + column;
    // A new card starts at nothing, whatever the form showed.
    const QString sql =
        QStringLiteral("INSERT INTO Card (%1, AvailableAmount, LoyaltyPoint) VALUES (%2, 0, 0) "
                       "RETURNING ID")
            .arg(columns.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")));
    // The turn is taken just before the statement and held until the method returns.
    const TillWriteTurn turn(m_db, m_dialect->engine());
    QSqlQuery query = runSql(m_db, sql, values);
    // No returned ID means the insert yielded no row, reported as error 3021.
    if (!query.next())
        throw AppError(3021, QStringLiteral("La tarjeta no se pudo agregar"), QStringLiteral("Kavuro"));
    return query.value(0).toLongLong();
}

bool CardRepository::update(const Card& card) const
{
    // A card never stored has no ID, so no statement runs.
    if (!card.ID)
        return false;
    QStringList sets;
    QVariantMap values{{QStringLiteral("id"), *card.ID}};
    const auto set = [&](const QString& column, const QVariant& value) {
        sets << column + QStringLiteral(" = :") + column;
        values.insert(column, value);
    };
    // A bounce belongs to the address that bounced: another address is tried again.
    sets << QStringLiteral("EmailBounced = CASE WHEN COALESCE(Email, '') = COALESCE(:newEmail, '') THEN "
                           "EmailBounced ELSE NULL END");
    // COALESCE makes NULL and empty equal, so saving an empty address over an empty one keeps the
    // bounce.
    values.insert(QStringLiteral("newEmail"), card.Email);
    for (const TextColumn& text : kTextColumns) {
        // The number is locked on an edit, and rows are stored under the number as it is.
        if (text.field != &Card::CardSerial)
            set(QLatin1String(text.column), NullIfEmpty(card.*text.field));
    }
    set(QStringLiteral("IssueDate"), dateValue(card.IssueDate));
    // IssueDate is always written, so an invalid date clears it. LastVisited, CustomerNum and pic
    // are written only when the card has them, so an empty value keeps the stored one.
    if (card.LastVisited.isValid())
        set(QStringLiteral("LastVisited"), dateValue(card.LastVisited));
    if (!card.CustomerNum.isEmpty())
        set(QStringLiteral("CustomerNum"), card.CustomerNum);
    if (!card.pic.isEmpty())
        set(QStringLiteral("pic"), card.pic);
    if (card.Active)
        set(QStringLiteral("Active"), *card.Active);
    if (card.ExpMode) {
        set(QStringLiteral("ExpMode"), *card.ExpMode);
        if (*card.ExpMode == kManualExpiry)
            set(QStringLiteral("ExpDate"), dateValue(card.ExpDate));
    }
    const TillWriteTurn turn(m_db, m_dialect->engine());
    QSqlQuery query =
        runSql(m_db, QStringLiteral("UPDATE Card SET %1 WHERE ID = :id").arg(sets.join(QStringLiteral(", "))),
               values);
    // Zero affected rows means no card holds this ID.
    return query.numRowsAffected() > 0;
}

bool CardRepository::remove(qint64 id) const
{
    // removeRow runs the same DELETE without taking the turn itself.
    const TillWriteTurn turn(m_db, m_dialect->engine());
    return removeRow(id);
}

bool CardRepository::removeRow(qint64 id) const
{
    QSqlQuery query =
        runSql(m_db, QStringLiteral("DELETE FROM Card WHERE ID = :id"), {{QStringLiteral("id"), id}});
    return query.numRowsAffected() > 0;
}

std::optional<Card> CardRepository::lockById(qint64 id) const
{
    QString sql = QStringLiteral("SELECT CardSerial, AvailableAmount, LoyaltyPoint FROM Card WHERE ID = :id");
    // On Postgres, FOR UPDATE locks the row until the caller's transaction ends, so the balances
    // read here cannot change under it; other engines get the plain SELECT.
    if (m_dialect->engine() == Engine::Postgres)
        sql += QStringLiteral(" FOR UPDATE");
    QSqlQuery query = runSql(m_db, sql, {{QStringLiteral("id"), id}});
    if (!query.next())
        return std::nullopt;
    Card card;
    card.ID = id;
    card.CardSerial = query.value(0).toString();
    card.AvailableAmount = Money::fromVariant(query.value(1));
    card.LoyaltyPoint = Money::fromVariant(query.value(2));
    return card;
}

// Adds the three amounts to the stored balances in one statement, with the additions written by
// the dialect, and returns the new values. A wallet of 50 plus 10 returns 60; an unknown number
// gives no value.
std::optional<Card> CardRepository::addToBalances(const QString& serial, Money wallet, Money points,
                                                  Money purchases) const
{
    QSqlQuery query =
        runSql(m_db,
               QStringLiteral("UPDATE Card SET AvailableAmount = %1, LoyaltyPoint = %2, SumAmount = %3 "
                              "WHERE CardSerial = :serial RETURNING AvailableAmount, LoyaltyPoint, SumAmount")
                   .arg(m_dialect->addMoney(QStringLiteral("AvailableAmount"), QStringLiteral(":wallet")),
                        m_dialect->addMoney(QStringLiteral("LoyaltyPoint"), QStringLiteral(":points")),
                        m_dialect->addMoney(QStringLiteral("SumAmount"), QStringLiteral(":sum"))),
               {{QStringLiteral("serial"), serial},
                {QStringLiteral("wallet"), m_dialect->moneyValue(wallet)},
                {QStringLiteral("points"), m_dialect->moneyValue(points)},
                {QStringLiteral("sum"), m_dialect->moneyValue(purchases)}});
    if (!query.next())
        return std::nullopt;
    Card card;
    card.CardSerial = serial;
    card.AvailableAmount = Money::fromVariant(query.value(0));
    card.LoyaltyPoint = Money::fromVariant(query.value(1));
    card.SumAmount = Money::fromVariant(query.value(2));
    return card;
}

// Copies card from into a new row numbered to. Personal data, expiry and consent carry over;
// balances start at 0, the issue time comes from the dialect's timestamp, Active is 0, Boletin
// false, and the unsubscribe token is new. If from does not exist, nothing is inserted.
void CardRepository::insertReplacement(const QString& from, const QString& to) const
{
    runSql(m_db,
           QStringLiteral(
               "INSERT INTO Card (CardSerial, CustomerNum, FirstName, LastName, Phone1, Age, Address, "
               "Postal, City, State, County, Email, pic, AvailableAmount, LoyaltyPoint, SumAmount, "
               "IssueDate, Active, Boletin, ExpMode, ExpValue, ExpDate, PromoConsent, PromoConsentDate, "
               "PromoConsentBy, EmailBounced, UnsubscribeToken) SELECT :to, CustomerNum, "
               "FirstName, LastName, Phone1, Age, Address, Postal, City, State, County, Email, pic, 0, "
               "0, 0, %1, 0, :no, ExpMode, ExpValue, ExpDate, PromoConsent, PromoConsentDate, "
               "PromoConsentBy, EmailBounced, :token FROM Card WHERE CardSerial = :from")
               .arg(m_dialect->currentTimestamp()),
           {{QStringLiteral("to"), to},
            {QStringLiteral("token"), newUnsubscribeToken()},
            {QStringLiteral("from"), from},
            {QStringLiteral("no"), m_dialect->boolValue(false)}});
}

// Sets Active to kLost and Boletin to true on the old number; the row stays.
void CardRepository::markLost(const QString& serial) const
{
    runSql(m_db, QStringLiteral("UPDATE Card SET Active = :lost, Boletin = :yes WHERE CardSerial = :from"),
           {{QStringLiteral("lost"), kLost},
            {QStringLiteral("yes"), m_dialect->boolValue(true)},
            {QStringLiteral("from"), serial}});
}

namespace {

QString searchColumn(CardRepository::SearchField field)
{
    // Email is also what any value outside the listed cases maps to.
    switch (field) {
    case CardRepository::SearchField::CardSerial:
        return QStringLiteral("CardSerial");
    case CardRepository::SearchField::FirstName:
        return QStringLiteral("FirstName");
    case CardRepository::SearchField::Email:
        break;
    }
    return QStringLiteral("Email");
}

// A LIKE pattern for "begins with text", its wildcards escaped with "!".
QString prefixPattern(const QString& text)
{
    // The escape character is doubled first, so the escapes added for % and _ are not doubled
    // again: "50%_a!" becomes "50!%!_a!!%".
    QString escaped = text;
    escaped.replace(QLatin1Char('!'), QStringLiteral("!!"))
        .replace(QLatin1Char('%'), QStringLiteral("!%"))
        .replace(QLatin1Char('_'), QStringLiteral("!_"));
    return escaped + QLatin1Char('%');
}

} // namespace

QList<Card> CardRepository::startingWith(SearchField field, const QString& typed) const
{
    // Card numbers are stored as the till reads them, and typed (or read) the same way here.
    const QString text = field == SearchField::CardSerial ? cleanCardNumber(typed) : typed;
    // No stored text holds such a character (a NUL, half an emoji): nothing
    // begins with it, on either engine, and the search is no error.
    if (!isStorableText(text))
        return {};
    // The column name comes from the enum, never from the user.
    const QString sql = QStringLiteral("SELECT ID, CardSerial, FirstName, LastName, Email FROM Card "
                                       "WHERE LOWER(COALESCE(%1, '')) LIKE :pattern ESCAPE '!' "
                                       "OR COALESCE(%1, '') LIKE :typed ESCAPE '!' ORDER BY ID")
                            .arg(searchColumn(field));
    // LOWER leaves letters beyond ASCII alone on SQLite: "Ñandú" is also
    // matched as typed, so a name that begins with an accent is found.
    QSqlQuery query = runSql(m_db, sql,
                             {{QStringLiteral("pattern"), prefixPattern(text).toLower()},
                              {QStringLiteral("typed"), prefixPattern(text)}});
    // Rows come in ID order, and a NULL column reads as an empty string through toString.
    QList<Card> cards;
    while (query.next()) {
        Card& card = cards.emplace_back();
        card.ID = query.value(0).toLongLong();
        card.CardSerial = query.value(1).toString();
        card.FirstName = query.value(2).toString();
        card.LastName = query.value(3).toString();
        card.Email = query.value(4).toString();
    }
    return cards;
}

} // namespace kavuro

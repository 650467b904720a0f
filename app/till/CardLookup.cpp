#include "CardLookup.h"

#include "FieldValues.h"
#include "PasswordHash.h"
#include "Sql.h"
#include "StoredDate.h"

namespace kavuro {

namespace {

const QString kNotFound = QStringLiteral("Esta Tarjeta no cuenta con registros");
const QString kWrongNip = QStringLiteral("revise su numero de Nip y Vuelva a Intentar");
const QString kExpired = QStringLiteral(" Por favor revise esta tarjeta ya que esta Vencida!!");
const QString kInactive = QStringLiteral(" Por favor revise esta tarjeta ya que esta Inactiva!!");
const QString kBlacklisted = QStringLiteral(" Por favor revise esta tarjeta ya que esta Boletinada!!");

constexpr int kManualExpiry = 4;

// Null or an unreadable flag counts as set: only a clear "no" lets the card through.
bool flagClear(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return false;
    const QString text = value.toString().trimmed().toLower();
    return text == QLatin1String("0") || text == QLatin1String("false") || text == QLatin1String("f");
}

bool statusValid(const QVariant& value)
{
    bool ok = false;
    const int status = value.isNull() ? -1 : value.toString().trimmed().toInt(&ok);
    return ok && status == 0;
}

LookupResult refused(LookupResult::Outcome outcome, const QString& text)
{
    LookupResult result;
    result.outcome = outcome;
    result.message = TillMessage::information(text);
    return result;
}

} // namespace

CardLookup::CardLookup(QSqlDatabase db, CompanyRules rules, TillKind kind)
    : m_db(std::move(db)), m_rules(std::move(rules)), m_kind(kind)
{
}

QString CardLookup::cleanCardNumber(const QString& typed)
{
    QString number = typed;
    number.replace(u'\'', u'-');
    return number.trimmed();
}

bool CardLookup::nipMatches(const QString& storedNip, const QString& typedNip) const
{
    if (storedNip.isEmpty())
        return true; // a card without a NIP accepts any
    return password::verify(storedNip, typedNip);
}

LookupResult CardLookup::findCard(const QString& typedNumber, const QString& typedNip,
                                  const QDate& today) const
{
    const QString number = cleanCardNumber(typedNumber);
    // No stored number holds such a character: the answer is "not found" on either engine.
    if (!isStorableText(number))
        return refused(LookupResult::Outcome::NotFound, kNotFound);
    QSqlQuery& query =
        runPrepared(m_db,
                    QStringLiteral("SELECT CustomerNum, FirstName, LastName, SumAmount, LoyaltyPoint, "
                                   "AvailableAmount, LastVisited, ExpMode, ExpDate, Active, Boletin "
                                   "FROM Card WHERE CardSerial = :serial"),
                    {{QStringLiteral("serial"), number}});
    const bool found = query.next();
    QVariantList values;
    // Counted here rather than asked of the query: record() copies every field.
    constexpr int kColumns = 11;
    for (int i = 0; found && i < kColumns; ++i)
        values << query.value(i);
    // A statement left open would hold an old snapshot into the next write.
    query.finish();
    if (!found)
        return refused(LookupResult::Outcome::NotFound, kNotFound);
    return judge(number, values, typedNip, today);
}

LookupResult CardLookup::judge(const QString& number, const QVariantList& values, const QString& typedNip,
                               const QDate& today) const
{
    if (m_rules.nipRequired() && !nipMatches(FieldText(values.at(0)), typedNip))
        return refused(LookupResult::Outcome::WrongNip, kWrongNip);

    const QDateTime expires = storedDateTime(values.at(8));
    if (values.at(7).toInt() == kManualExpiry && expires.isValid() && expires.date() <= today)
        return refused(LookupResult::Outcome::Expired, kExpired);

    if (m_kind == TillKind::Points && !statusValid(values.at(9)))
        return refused(LookupResult::Outcome::Inactive, kInactive);
    if (m_kind == TillKind::Wallet && !flagClear(values.at(10)))
        return refused(LookupResult::Outcome::Blacklisted, kBlacklisted);

    CardInfo card;
    card.CardSerial = number;
    card.FirstName = FieldText(values.at(1));
    card.LastName = FieldText(values.at(2));
    card.SumAmount = Money::fromVariant(values.at(3));
    card.LoyaltyPoint = Money::fromVariant(values.at(4));
    card.AvailableAmount = Money::fromVariant(values.at(5));
    card.LastVisited = storedDateTime(values.at(6));
    card.ExpDate = expires.date();

    LookupResult result;
    result.outcome = LookupResult::Outcome::Shown;
    result.card = card;
    return result;
}

} // namespace kavuro

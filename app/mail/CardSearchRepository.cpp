#include "CardSearchRepository.h"

#include "CardRepository.h"
#include "Sql.h"

namespace kavuro {

namespace {

QString columnOf(CardSearchRepository::Field field)
{
    switch (field) {
    case CardSearchRepository::Field::CardSerial:
        return QStringLiteral("CardSerial");
    case CardSearchRepository::Field::FirstName:
        return QStringLiteral("FirstName");
    case CardSearchRepository::Field::Email:
        break;
    }
    return QStringLiteral("Email");
}

// A LIKE pattern for "begins with text", its wildcards escaped with "!".
QString prefixPattern(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('!'), QStringLiteral("!!"))
        .replace(QLatin1Char('%'), QStringLiteral("!%"))
        .replace(QLatin1Char('_'), QStringLiteral("!_"));
    return escaped + QLatin1Char('%');
}

} // namespace

QList<CardSearchRow> CardSearchRepository::startingWith(Field field, const QString& typed) const
{
    // Card numbers are stored as the till reads them, and typed (or read) the same way here.
    const QString text = field == Field::CardSerial ? CardRepository::cleanCardNumber(typed) : typed;
    // No stored text holds such a character (a NUL, half an emoji): nothing
    // begins with it, on either engine, and the search is no error.
    if (!isStorableText(text))
        return {};
    // The column name comes from the enum above, never from the user.
    const QString sql = QStringLiteral("SELECT ID, CardSerial, FirstName, LastName, Email FROM Card "
                                       "WHERE LOWER(COALESCE(%1, '')) LIKE :pattern ESCAPE '!' "
                                       "OR COALESCE(%1, '') LIKE :typed ESCAPE '!' ORDER BY ID")
                            .arg(columnOf(field));
    // LOWER leaves letters beyond ASCII alone on SQLite: "Ñandú" is also
    // matched as typed, so a name that begins with an accent is found.
    QSqlQuery query = runSql(m_db, sql,
                             {{QStringLiteral("pattern"), prefixPattern(text).toLower()},
                              {QStringLiteral("typed"), prefixPattern(text)}});
    QList<CardSearchRow> rows;
    while (query.next())
        rows.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                     query.value(3).toString(), query.value(4).toString()});
    return rows;
}

} // namespace kavuro

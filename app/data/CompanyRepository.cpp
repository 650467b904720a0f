/*
 * Reads and writes the single Company row (ID 1) and the typed/valued rows of Setting.
 * companyColumns() and companyFrom() share one fixed order of fifteen columns, so a caller can
 * select the list, prefixed for example by a table alias, and read it back from any starting
 * index. Every write is an upsert: an UPDATE runs first, and an INSERT runs only when no row was
 * affected. Setting values are stored as text, and the typed accessors parse that text and fall
 * back to a default when it is missing or unreadable.
 */
#include "CompanyRepository.h"

#include "FieldValues.h"
#include "Sql.h"

namespace kavuro {

namespace {

// Integer rules were typed by hand in some databases: what is not stored as a
// number is read as text.
int ruleNumber(const QVariant& value)
{
    // A text such as "3" gives 3, and text that is no number gives 0.
    return isWholeNumber(value) ? value.toInt() : FieldText(value).toInt();
}

bool ruleFlag(const QVariant& value)
{
    if (isWholeNumber(value))
        return value.toLongLong() != 0;
    const QString text = FieldText(value).toLower();
    // For example, "T" lowers to "t" and is true, and "2" is true through toInt(); "yes" and
    // "false" are false because toInt() gives 0 for them.
    return text == QLatin1String("true") || text == QLatin1String("t") || (text.toInt() != 0);
}

} // namespace

QString CompanyRepository::companyColumns(QStringView prefix)
{
    // This order is the order in which companyFrom() reads by index, so adding a column means
    // changing both functions.
    static const char* const names[] = {"ID",     "CompanyName", "TaxNumber",   "Address",    "Postal",
                                        "City",   "State",       "County",      "Phone1",     "Phone2",
                                        "email",  "PointAddPer", "PosRequire",  "IncludeNip", "PrintTicket"};
    QStringList columns;
    for (const char* name : names)
        columns << prefix.toString() + QLatin1String(name);
    return columns.join(QLatin1String(", "));
}

CompanyRow CompanyRepository::companyFrom(const QSqlQuery& query, int first)
{
    CompanyRow row;
    row.ID = query.value(first).toLongLong();
    QString* texts[] = {&row.CompanyName, &row.TaxNumber, &row.Address, &row.Postal, &row.City,
                        &row.State,       &row.County,    &row.Phone1,  &row.Phone2, &row.email};
    // Indexes first+1..first+10 are the ten text columns, in the same order as the names list.
    for (int i = 0; i < 10; ++i)
        *texts[i] = FieldText(query.value(first + 1 + i));
    // PointAddPer is at index 11, and the three rules at 12..14 accept values stored either as
    // numbers or as text.
    row.PointAddPer = Money::fromVariant(query.value(first + 11));
    row.PosRequire = ruleNumber(query.value(first + 12));
    row.IncludeNip = ruleNumber(query.value(first + 13));
    row.PrintTicket = ruleFlag(query.value(first + 14));
    return row;
}

std::optional<CompanyRow> CompanyRepository::company() const
{
    // The statement is built once per process and is run as a statement kept prepared on the
    // connection.
    static const QString sql = QStringLiteral("SELECT %1 FROM Company WHERE ID = :id").arg(companyColumns());
    QSqlQuery& query = runPrepared(m_db, sql, {{QStringLiteral("id"), 1}});
    std::optional<CompanyRow> found;
    if (query.next())
        found = companyFrom(query, 0);
    query.finish(); // an open read would hold an old snapshot into the next write
    return found;
}

std::pair<QString, QString> CompanyRepository::nameAndAddress() const
{
    QSqlQuery query = runSql(m_db, QStringLiteral("SELECT CompanyName, Address FROM Company WHERE ID = 1"));
    // When there is no Company row, the result is a pair of empty strings.
    if (!query.next())
        return {};
    return {query.value(0).toString(), query.value(1).toString()};
}

QString CompanyRepository::companyName() const
{
    // The name goes through FieldText, the same reading companyFrom() gives to CompanyName.
    return FieldText(scalar(m_db, QStringLiteral("SELECT CompanyName FROM Company WHERE ID = :id"),
                            {{QStringLiteral("id"), 1}}));
}

void CompanyRepository::save(const CompanyRow& row) const
{
    const bool print = row.PrintTicket;
    QVariantMap values{{QStringLiteral("name"), row.CompanyName},
                       {QStringLiteral("tax"), row.TaxNumber},
                       {QStringLiteral("address"), row.Address},
                       {QStringLiteral("postal"), row.Postal},
                       {QStringLiteral("city"), row.City},
                       {QStringLiteral("state"), row.State},
                       {QStringLiteral("county"), row.County},
                       {QStringLiteral("phone1"), row.Phone1},
                       {QStringLiteral("phone2"), row.Phone2},
                       {QStringLiteral("email"), row.email},
                       {QStringLiteral("per"), row.PointAddPer.toSqlString()},
                       {QStringLiteral("pos"), row.PosRequire},
                       {QStringLiteral("nip"), row.IncludeNip},
                       {QStringLiteral("print"), print ? 1 : 0}};
    // Both engines take 0/1 for the flag: SQLite as an integer, the server
    // through the cast.
    QSqlQuery query = runSql(
        m_db,
        QStringLiteral("UPDATE Company SET CompanyName = :name, TaxNumber = :tax, Address = :address, "
                       "Postal = :postal, City = :city, State = :state, County = :county, Phone1 = :phone1, "
                       "Phone2 = :phone2, email = :email, PointAddPer = CAST(:per AS NUMERIC), "
                       "PosRequire = :pos, IncludeNip = :nip, PrintTicket = (CAST(:print AS INTEGER) <> 0) "
                       "WHERE ID = 1"),
        values);
    // Row 1 existed and was updated. Otherwise none exists yet, and the same bound values insert
    // it with ID 1.
    if (query.numRowsAffected() > 0)
        return;
    runSql(m_db,
           QStringLiteral(
               "INSERT INTO Company (ID, CompanyName, TaxNumber, Address, Postal, City, State, County, "
               "Phone1, Phone2, email, PointAddPer, PosRequire, IncludeNip, PrintTicket) VALUES (1, "
               ":name, :tax, :address, :postal, :city, :state, :county, :phone1, :phone2, :email, "
               "CAST(:per AS NUMERIC), :pos, :nip, (CAST(:print AS INTEGER) <> 0))"),
           values);
}

std::optional<QString> CompanyRepository::setting(const QString& type) const
{
    // Several rows may share a type, and ORDER BY SettingID makes the lowest ID the one that is
    // read.
    QSqlQuery query = runSql(m_db,
                             QStringLiteral("SELECT SettingValue FROM Setting WHERE SettingType = :type "
                                            "ORDER BY SettingID"),
                             {{QStringLiteral("type"), type}});
    if (!query.next())
        return std::nullopt;
    return query.value(0).toString();
}

void CompanyRepository::setSetting(const QString& type, const QString& value) const
{
    const QVariantMap values{{QStringLiteral("type"), type}, {QStringLiteral("value"), value}};
    // Only the lowest-ID row of the type is written, which is the row setting() reads; any
    // duplicates stay untouched.
    QSqlQuery query = runSql(m_db,
                             QStringLiteral("UPDATE Setting SET SettingValue = :value WHERE SettingID = "
                                            "(SELECT MIN(SettingID) FROM Setting WHERE SettingType = :type)"),
                             values);
    // When no row of that type exists, a new one is inserted and its SettingID is left to the
    // database.
    if (query.numRowsAffected() > 0)
        return;
    runSql(m_db, QStringLiteral("INSERT INTO Setting (SettingType, SettingValue) VALUES (:type, :value)"),
           values);
}

void CompanyRepository::setProgrammeType(ProgrammeType type) const
{
    // PointsOnly stores "2", and every other programme type stores "1".
    setSetting(QStringLiteral("ETYPE"),
               type == ProgrammeType::PointsOnly ? QStringLiteral("2") : QStringLiteral("1"));
}

Money CompanyRepository::tillConfirmAmount() const
{
    // Stored in the C form ("10000.00") whatever the PC's locale.
    const auto text = setting(QStringLiteral("CONFIRMAR"));
    const auto amount = text ? Money::parse(text->trimmed(), QLocale::c()) : std::nullopt;
    // Text that is missing, unparsable or negative falls back to defaultTillConfirmAmount().
    return amount && !amount->isNegative() ? *amount : defaultTillConfirmAmount();
}

void CompanyRepository::setTillConfirmAmount(const Money& amount) const
{
    setSetting(QStringLiteral("CONFIRMAR"), amount.toSqlString());
}

PointExpiryRule CompanyRepository::pointExpiryRule() const
{
    const auto text = setting(QStringLiteral("VENCEPUNTOS"));
    // When there is no setting, the result is a default-constructed rule; otherwise
    // PointExpiryRule::fromText parses the text.
    return text ? PointExpiryRule::fromText(*text) : PointExpiryRule{};
}

void CompanyRepository::setPointExpiryRule(const PointExpiryRule& rule) const
{
    // Only the months are stored, as a decimal number.
    setSetting(QStringLiteral("VENCEPUNTOS"), QString::number(rule.months));
}

std::optional<QDate> CompanyRepository::pointExpiryRunDay() const
{
    const auto text = setting(QStringLiteral("VENCEPUNTOS_CORRIDA"));
    // The value is expected as an ISO date, and any other text reads as an invalid date, which
    // gives nullopt.
    const QDate day = text ? QDate::fromString(text->trimmed(), Qt::ISODate) : QDate();
    return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
}

void CompanyRepository::setPointExpiryRunDay(const QDate& day) const
{
    setSetting(QStringLiteral("VENCEPUNTOS_CORRIDA"), day.toString(Qt::ISODate));
}

void CompanyRepository::lockCompanyRow(Engine engine) const
{
    // Only on PostgreSQL does this take a row lock, which lasts until the transaction ends; on
    // other engines the call does nothing.
    if (engine == Engine::Postgres)
        runSql(m_db, QStringLiteral("SELECT ID FROM Company WHERE ID = 1 FOR UPDATE"));
}

} // namespace kavuro

#include "CompanyRules.h"

#include "FieldValues.h"
#include "Sql.h"

#include <QSqlRecord>

namespace kavuro {

namespace {

// Integer rules were typed by hand in some databases; read them as text first.
int ruleNumber(const QVariant& value)
{
    return FieldText(value).toInt();
}

bool ruleFlag(const QVariant& value)
{
    const QString text = FieldText(value).toLower();
    return text == QLatin1String("true") || text == QLatin1String("t") || (text.toInt() != 0);
}

} // namespace

CompanyRules CompanyRules::read(const QSqlDatabase& db)
{
    // Read with every receipt: a prepared statement saves the server a parse.
    QSqlQuery& query =
        runPrepared(db,
                    QStringLiteral("SELECT PointAddPer, PosRequire, IncludeNip, PrintTicket, CompanyName, "
                                   "Address, Postal, Phone1, TaxNumber FROM Company WHERE ID = :id"),
                    {{QStringLiteral("id"), 1}});
    CompanyRules rules;
    if (query.next()) {
        rules.PointAddPer = Money::fromVariant(query.value(0));
        rules.PosRequire = ruleNumber(query.value(1));
        rules.IncludeNip = ruleNumber(query.value(2));
        rules.PrintTicket = ruleFlag(query.value(3));
        rules.CompanyName = FieldText(query.value(4));
        rules.Address = FieldText(query.value(5));
        rules.Postal = FieldText(query.value(6));
        rules.Phone1 = FieldText(query.value(7));
        rules.TaxNumber = FieldText(query.value(8));
    }
    query.finish(); // an open read would hold an old snapshot into the next write
    return rules;
}

} // namespace kavuro

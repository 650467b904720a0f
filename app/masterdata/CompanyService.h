#pragma once

#include "CompanyRepository.h"
#include "DataAccess.h"
#include "SaveOutcome.h"
#include "SqlDialect.h"

#include <QLocale>

namespace kavuro {

// What the company screen hands over: the row (PointAddPer is ignored), the
// percentage as typed, the programme type and the logo path.
struct CompanyEntry
{
    CompanyRow row;
    QString percent; // empty keeps the stored percentage
    ProgrammeType programme = ProgrammeType::PointsOnly;
    QString logoPath; // empty keeps the stored path
    // The amount above which the tills ask the cashier to confirm; empty keeps the stored one.
    QString confirmAbove;
    // Points expire this many months after they are given (0: never).
    PointExpiryRule expiry;
};

// Saving the company screen: company row 1 and "ETYPE" together on the main
// database, then the logo path in this PC's configuration database.
// Never throws: a database failure comes back as a failed outcome.
class CompanyService
{
public:
    explicit CompanyService(const DataAccess& data, QLocale locale = QLocale());

    // `today` dates the points already held when the rule is turned on.
    SaveOutcome save(const CompanyEntry& entry, const QDate& today = QDate::currentDate()) const;
    // The question asked before saving a rule turned on from "never"; nullopt
    // when saving `rule` dates nothing.
    std::optional<QString> expiryQuestion(const PointExpiryRule& rule, const QDate& today) const;

    // A percentage as a shop types it: "5", "5.5", "5,5", optionally "%";
    // between 0 and 100 with at most two decimals. nullopt otherwise.
    static std::optional<Money> parsePercent(const QString& text, const QLocale& locale);
    static QString percentRefused();
    // A confirmation amount as typed: above 0, two decimals at most.
    static std::optional<Money> parseConfirmAmount(const QString& text, const QLocale& locale);
    static QString confirmAmountRefused();
    static QString savedMessage();

private:
    void saveExpiryRule(const PointExpiryRule& rule, const QDate& today) const;

    QSqlDatabase m_main;
    const SqlDialect& m_dialect;
    QSqlDatabase m_config;
    QLocale m_locale;
};

} // namespace kavuro

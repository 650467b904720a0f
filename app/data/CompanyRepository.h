#pragma once

#include "DataAccess.h"
#include "Money.h"
#include "PointLotRepository.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <optional>

namespace kavuro {

// The company row: the company's data for receipts and reports and the
// programme rules. Fields carry the column names.
struct CompanyRow
{
    qint64 ID = 1;
    QString CompanyName;
    QString TaxNumber;
    QString Address;
    QString Postal;
    QString City;
    QString State;
    QString County;
    QString Phone1;
    QString Phone2;
    QString email;
    Money PointAddPer;
    int PosRequire = 0;
    int IncludeNip = 0;
    bool PrintTicket = false;
};

// Company row 1's name and address, as the main window's caption and the
// report headers show them.
struct CompanyHeaderInfo
{
    QString CompanyName;
    QString Address;
};

// The "ETYPE" setting: wallet and points, or points only.
enum class ProgrammeType
{
    WalletAndPoints, // "1"
    PointsOnly       // "2"
};

// Table Company (one row, ID 1) and the typed values of table Setting.
// Every method throws AppError when the database fails.
class CompanyRepository
{
public:
    explicit CompanyRepository(QSqlDatabase main) : m_db(std::move(main)) {}
    explicit CompanyRepository(const DataAccess& data) : m_db(data.main()) {}

    // Row 1 with its texts trimmed; nullopt when there is none. (A receipt
    // reads it with the operation's row: TransactionRepository::findForReceipt.)
    std::optional<CompanyRow> company() const;
    // The columns company() reads, each after `prefix` ("c." in a join),
    // and the row read from them, starting at column `first`.
    static QString companyColumns(QStringView prefix = {});
    static CompanyRow companyFrom(const QSqlQuery& query, int first);
    // Row 1's name and address exactly as stored (the caption shows the name
    // as typed); empty texts when there is no row.
    std::pair<QString, QString> nameAndAddress() const;
    // Row 1's name, trimmed, as receipts and page headers print it; empty
    // when there is no row.
    QString companyName() const;
    // Writes every column of row 1, creating it when it is missing. Texts are
    // written as typed (an empty box writes an empty text).
    void save(const CompanyRow& row) const;

    // The first Setting row of the type; nullopt when there is none.
    std::optional<QString> setting(const QString& type) const;
    // Changes the first row of the type, adding one when there is none.
    void setSetting(const QString& type, const QString& value) const;

    // The amount above which a till asks the cashier to confirm what was
    // typed (Setting "CONFIRMAR"); the default while none is set.
    Money tillConfirmAmount() const;
    void setTillConfirmAmount(const Money& amount) const;
    static Money defaultTillConfirmAmount() { return Money::fromHundredths(1000000); }

    // Points expire this many months after they are given (Setting
    // "VENCEPUNTOS"); 0 while none is set.
    PointExpiryRule pointExpiryRule() const;
    void setPointExpiryRule(const PointExpiryRule& rule) const;
    // The day the office last expired lapsed points over every card (Setting
    // "VENCEPUNTOS_CORRIDA"); nullopt before the first run.
    std::optional<QDate> pointExpiryRunDay() const;
    void setPointExpiryRunDay(const QDate& day) const;
    // Holds company row 1 until the transaction ends: two PCs that read and
    // then write a setting take turns here (the file engine's write
    // transaction already serialises them).
    void lockCompanyRow(Engine engine) const;

    // The ETYPE value's raw text ("1", "2", or anything typed by hand).
    std::optional<QString> programmeTypeText() const { return setting(QStringLiteral("ETYPE")); }
    void setProgrammeType(ProgrammeType type) const;

private:
    QSqlDatabase m_db;
};

} // namespace kavuro

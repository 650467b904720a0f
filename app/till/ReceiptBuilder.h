#pragma once

#include "CompanyRules.h"
#include "DataAccess.h"
#include "Money.h"
#include "PointExpiryQueries.h"
#include "TransactionRepository.h"

#include <QDateTime>
#include <QLocale>
#include <QSqlDatabase>
#include <QStringList>
#include <optional>

namespace kavuro {

enum class ReceiptKind
{
    PointsAward,
    PointsRedemption,
    WalletLoad,
    WalletPayment
};

// What the till screen knew before the operation: the balance it showed,
// the amount typed and which wallet operation it was.
struct ReceiptRequest
{
    bool wallet = false;
    bool isPayment = false;
    qint64 TransID = 0;      // lblReciboNum
    QString previousBalance; // lblNewA / lblSaldoNew as shown
    QString typedAmount;     // txtAdd (wallet)
    // The balance the operation left on the card, read in its transaction;
    // without it the view's (wallet) or the shown balance plus the points.
    std::optional<Money> newBalance;
};

// Builds the 24-line receipt ticket (25 with the points that lapse next) of a stored operation from the
// company row and the operation's row in vTransTab, read together.
class ReceiptBuilder
{
public:
    explicit ReceiptBuilder(QSqlDatabase db, QLocale locale = QLocale());
    explicit ReceiptBuilder(const DataAccess& data, QLocale locale = QLocale())
        : ReceiptBuilder(data.main(), std::move(locale))
    {
    }

    // Throws AppError when the rows cannot be read.
    QString build(const ReceiptRequest& request) const;

    static ReceiptKind kindOf(const ReceiptRequest& request, const TransTabRow& row);
    // With points that lapse next, a line after the new balance says so.
    static QStringList lines(const CompanyRules& company, const TransTabRow& row,
                             const ReceiptRequest& request, const QLocale& locale,
                             const std::optional<NextExpiry>& nextExpiry = std::nullopt);
    // Every line ends with CR LF.
    static QString text(const QStringList& lines);

private:
    QSqlDatabase m_db;
    QLocale m_locale;
};

} // namespace kavuro

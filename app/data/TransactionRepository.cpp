#include "TransactionRepository.h"

#include "FieldValues.h"
#include "Sql.h"
#include "StoredDate.h"

namespace kavuro {

namespace {

std::optional<Money> moneyOf(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    return Money::fromVariant(value);
}

std::optional<CardBalance> balanceOf(QSqlQuery& query)
{
    std::optional<CardBalance> balance;
    if (query.next())
        balance = CardBalance{Money::fromVariant(query.value(0)), Money::fromVariant(query.value(1)),
                              Money::fromVariant(query.value(2))};
    query.finish();
    return balance;
}

} // namespace

TransactionRepository::TransactionRepository(QSqlDatabase db, const SqlDialect& dialect)
    : m_db(std::move(db)), m_dialect(&dialect),
      m_lockSql(QStringLiteral("SELECT SumAmount, LoyaltyPoint, AvailableAmount FROM Card WHERE CardSerial = "
                               ":serial%1")
                    .arg(dialect.engine() == Engine::SqlServer ? QStringLiteral(" FOR UPDATE") : QString())),
      m_updateSql{updateSql(Debit::None), updateSql(Debit::Points), updateSql(Debit::Wallet)}
{
}

std::optional<CardBalance> TransactionRepository::lockBalance(const QString& serial) const
{
    return balanceOf(runPrepared(m_db, m_lockSql, {{QStringLiteral("serial"), serial}}));
}

QString TransactionRepository::updateSql(Debit debit) const
{
    QString sql = QStringLiteral("UPDATE Card SET SumAmount = %1, LoyaltyPoint = %2, AvailableAmount = %3, "
                                 "LastVisited = %4 WHERE CardSerial = :serial")
                      .arg(m_dialect->addMoney(QStringLiteral("SumAmount"), QStringLiteral(":sum")),
                           m_dialect->addMoney(QStringLiteral("LoyaltyPoint"), QStringLiteral(":points")),
                           m_dialect->addMoney(QStringLiteral("AvailableAmount"), QStringLiteral(":wallet")),
                           m_dialect->currentTimestamp());
    if (debit == Debit::Points)
        sql += QStringLiteral(" AND LoyaltyPoint >= :needed");
    else if (debit == Debit::Wallet)
        sql += QStringLiteral(" AND AvailableAmount >= :needed");
    return sql + QStringLiteral(" RETURNING SumAmount, LoyaltyPoint, AvailableAmount");
}

std::optional<CardBalance> TransactionRepository::addToBalance(const QString& serial, const CardBalance& add,
                                                               Debit debit) const
{
    QVariantMap values{{QStringLiteral("serial"), serial},
                       {QStringLiteral("sum"), m_dialect->moneyValue(add.SumAmount)},
                       {QStringLiteral("points"), m_dialect->moneyValue(add.LoyaltyPoint)},
                       {QStringLiteral("wallet"), m_dialect->moneyValue(add.AvailableAmount)}};
    if (debit != Debit::None)
        values.insert(
            QStringLiteral("needed"),
            m_dialect->moneyValue(debit == Debit::Points ? -add.LoyaltyPoint : -add.AvailableAmount));
    return balanceOf(runPrepared(m_db, m_updateSql[int(debit)], values));
}

qint64 TransactionRepository::insertTillRow(const TransTabRow& row,
                                            const std::optional<Approver>& approver) const
{
    // Typed texts are stored as typed: an empty box is the empty text, not Null.
    const auto typed = [](const QString& text) {
        return text.isEmpty() ? QVariant(QStringLiteral("")) : QVariant(text);
    };
    const auto money = [&](const std::optional<Money>& value) {
        return value ? m_dialect->moneyValue(*value) : QVariant(QMetaType::fromType<QString>());
    };
    const QVariant noNumber(QMetaType::fromType<int>());
    return insertReturningKey(
        m_db,
        QStringLiteral(
            "INSERT INTO TransTab (RetailerNum, CardSerial, CustomerNum, Point, SumAmount, Amount, "
            "PosReceiptNum, AuthorizationNum, Cashier, CashierID, ApproverID, Approver) VALUES (:branch, "
            ":serial, 'CustomerNum', :point, :sum, :amount, :receipt, '', :cashier, :cashierId, :approverId, "
            ":approver) RETURNING TransID"),
        {{QStringLiteral("branch"), typed(row.RetailerNum)},
         {QStringLiteral("serial"), row.CardSerial},
         {QStringLiteral("point"), money(row.Point)},
         {QStringLiteral("sum"), money(row.SumAmount)},
         {QStringLiteral("amount"), money(row.Amount)},
         {QStringLiteral("receipt"), typed(row.PosReceiptNum)},
         {QStringLiteral("cashier"), row.Cashier},
         {QStringLiteral("cashierId"), row.CashierID ? QVariant(*row.CashierID) : noNumber},
         {QStringLiteral("approverId"), approver ? QVariant(approver->id) : noNumber},
         {QStringLiteral("approver"),
          approver ? QVariant(approver->name) : QVariant(QMetaType::fromType<QString>())}});
}

std::optional<TransTabRow> TransactionRepository::findForReceipt(const QSqlDatabase& db, qint64 transId)
{
    QSqlQuery& query =
        runPrepared(db,
                    QStringLiteral("SELECT RetailerNum, CardSerial, FirstName, LastName, sDate, Point, "
                                   "AvailableAmount, Cashier, CashierID FROM vTransTab WHERE TransID = :id"),
                    {{QStringLiteral("id"), transId}});
    std::optional<TransTabRow> found;
    if (query.next()) {
        TransTabRow& row = found.emplace();
        row.TransID = transId;
        row.RetailerNum = FieldText(query.value(0));
        row.CardSerial = FieldText(query.value(1));
        row.FirstName = FieldText(query.value(2));
        row.LastName = FieldText(query.value(3));
        row.sDate = storedDateTime(query.value(4));
        row.Point = moneyOf(query.value(5));
        row.AvailableAmount = moneyOf(query.value(6));
        row.Cashier = FieldText(query.value(7));
        if (!query.value(8).isNull())
            row.CashierID = query.value(8).toInt();
    }
    query.finish();
    return found;
}

} // namespace kavuro

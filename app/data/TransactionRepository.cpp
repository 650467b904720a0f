/*
 * Reads and writes TransTab rows and the Card balances they move. lockBalance reads a card's
 * balances, its Active or Boletin state and the point expiry rule in one statement; on the server
 * that statement also takes the row lock with FOR UPDATE. addToBalance then applies signed amounts
 * in an UPDATE that checks the same state and, for a debit, the balance it draws on, and it
 * returns the new balances. The constructor builds both statements once and they run prepared.
 * insertTillRow, insertOfficeRow and insertOpeningBalances record the rows, and the static readers
 * fill each receipt from one statement.
 */
#include "TransactionRepository.h"

#include "CompanyRepository.h"
#include "FieldValues.h"
#include "PointLotRepository.h"
#include "Product.h"
#include "RowsInsert.h"
#include "Sql.h"
#include "StoredDate.h"
#include "TransKind.h"

namespace kavuro {

namespace {

// Null or invalid gives an empty optional, so a missing amount stays distinct from zero.
std::optional<Money> moneyOf(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    return Money::fromVariant(value);
}

// SumAmount, LoyaltyPoint and AvailableAmount from `first` on.
Card balancesFrom(const QSqlQuery& query, int first)
{
    // Reads three consecutive columns, so every SELECT or RETURNING list fed to this must give
    // SumAmount, LoyaltyPoint and AvailableAmount in that order.
    Card card;
    card.SumAmount = Money::fromVariant(query.value(first));
    card.LoyaltyPoint = Money::fromVariant(query.value(first + 1));
    card.AvailableAmount = Money::fromVariant(query.value(first + 2));
    return card;
}

std::optional<Card> balanceOf(QSqlQuery& query)
{
    std::optional<Card> balance;
    // No row (an unknown card, or an UPDATE whose conditions failed) gives nullopt.
    if (query.next())
        balance = balancesFrom(query, 0);
    // finish releases the result so the prepared query can run again.
    query.finish();
    return balance;
}

// %1 is the state column the rule checks, %2 is the expiry-rule subquery, and %3 adds FOR UPDATE
// only on the server engine.
QString lockSql(const SqlDialect& dialect, TransactionRepository::CardRule rule)
{
    // The expiry rule is read in the same statement, after the card's lock:
    // turning the rule on waits for the tills' writes (see
    // PointLotRepository::holdTillWrites) and every later one sees it.
    return QStringLiteral("SELECT SumAmount, LoyaltyPoint, AvailableAmount, %1, %2 FROM Card WHERE CardSerial = "
                          ":serial%3")
        .arg(rule == TransactionRepository::CardRule::Active ? QStringLiteral("Active") : QStringLiteral("Boletin"),
             PointLotRepository::ruleSubquery(),
             dialect.engine() == Engine::Postgres ? QStringLiteral(" FOR UPDATE") : QString());
}

} // namespace

// Both statement arrays are indexed by int(rule) and int(debit), so their order must follow the
// enums: Active then NotBlocked; None, Points, Wallet.
TransactionRepository::TransactionRepository(QSqlDatabase db, const SqlDialect& dialect)
    : m_db(std::move(db)), m_dialect(&dialect),
      m_lockSql{lockSql(dialect, CardRule::Active), lockSql(dialect, CardRule::NotBlocked)},
      m_updateSql{{updateSql(CardRule::Active, Debit::None), updateSql(CardRule::Active, Debit::Points),
                   updateSql(CardRule::Active, Debit::Wallet)},
                  {updateSql(CardRule::NotBlocked, Debit::None), updateSql(CardRule::NotBlocked, Debit::Points),
                   updateSql(CardRule::NotBlocked, Debit::Wallet)}}
{
}

std::optional<TransactionRepository::LockedCard> TransactionRepository::lockBalance(const QString& serial,
                                                                                  CardRule rule) const
{
    QSqlQuery& query = runPrepared(m_db, m_lockSql[int(rule)], {{QStringLiteral("serial"), serial}});
    std::optional<LockedCard> card;
    if (query.next()) {
        // usable starts false and is worked out from the state below.
        card = LockedCard{balancesFrom(query, 0), false};
        // As the till's lookup judges it: a Null state is not valid.
        const QVariant state = query.value(3);
        // The state is kept as read: a Null state becomes an empty optional, not 0 or false.
        if (rule == CardRule::Active)
            card->card.Active = state.isNull() ? std::nullopt : std::optional<int>(state.toInt());
        else
            card->card.Boletin = state.isNull() ? std::nullopt : std::optional<bool>(state.toBool());
        // Under the Active rule the card is usable only when Active is 0. Under NotBlocked it is
        // usable only when Boletin is false. A Null state is never usable, so Active 1 or a Null
        // Boletin both give false.
        card->usable = !state.isNull() && (rule == CardRule::Active ? state.toInt() == 0 : !state.toBool());
        // Column 4 is the text returned by the rule subquery.
        card->expiry = PointExpiryRule::fromText(FieldText(query.value(4)));
    }
    query.finish();
    return card;
}

QString TransactionRepository::updateSql(CardRule rule, Debit debit) const
{
    // Each balance goes through addMoney with a signed amount, so a debit is a negative value. The
    // state check is repeated in the WHERE clause. The NotBlocked rule binds :notBlocked instead
    // of writing a literal, so that boolValue gives each engine its own form of false.
    QString sql = QStringLiteral("UPDATE Card SET SumAmount = %1, LoyaltyPoint = %2, AvailableAmount = %3, "
                                 "LastVisited = %4 WHERE CardSerial = :serial AND %5")
                      .arg(m_dialect->addMoney(QStringLiteral("SumAmount"), QStringLiteral(":sum")),
                           m_dialect->addMoney(QStringLiteral("LoyaltyPoint"), QStringLiteral(":points")),
                           m_dialect->addMoney(QStringLiteral("AvailableAmount"), QStringLiteral(":wallet")),
                           m_dialect->currentTimestamp(),
                           rule == CardRule::Active ? QStringLiteral("Active = 0")
                                                    : QStringLiteral("Boletin = :notBlocked"));
    // The guard compares the balance before the update with :needed, the positive amount being
    // taken. Points -50 against a LoyaltyPoint of 40 fails 40 >= 50, so no row changes and
    // RETURNING yields nothing.
    if (debit == Debit::Points)
        sql += QStringLiteral(" AND LoyaltyPoint >= :needed");
    else if (debit == Debit::Wallet)
        sql += QStringLiteral(" AND AvailableAmount >= :needed");
    // RETURNING gives the balances after the update, in the order balancesFrom expects.
    return sql + QStringLiteral(" RETURNING SumAmount, LoyaltyPoint, AvailableAmount");
}

std::optional<Card> TransactionRepository::addToBalance(const QString& serial, const Card& add, Debit debit,
                                                       CardRule rule) const
{
    QVariantMap values{{QStringLiteral("serial"), serial},
                       {QStringLiteral("sum"), m_dialect->moneyValue(add.SumAmount)},
                       {QStringLiteral("points"), m_dialect->moneyValue(add.LoyaltyPoint)},
                       {QStringLiteral("wallet"), m_dialect->moneyValue(add.AvailableAmount)}};
    // Only the NotBlocked statement names :notBlocked, so the value is bound only for that rule.
    if (rule == CardRule::NotBlocked)
        values.insert(QStringLiteral("notBlocked"), m_dialect->boolValue(false));
    // :needed is the negated amount of the debited field: a LoyaltyPoint of -50 binds 50.
    if (debit != Debit::None)
        values.insert(
            QStringLiteral("needed"),
            m_dialect->moneyValue(debit == Debit::Points ? -add.LoyaltyPoint : -add.AvailableAmount));
    // nullopt means no row matched: the card is unknown, its state is not usable, or the balance
    // is too small.
    return balanceOf(runPrepared(m_db, m_updateSql[int(rule)][int(debit)], values));
}

qint64 TransactionRepository::insertTillRow(const TransTabRow& row,
                                            const std::optional<Approver>& approver) const
{
    // Typed texts are stored as typed: an empty box is the empty text, not Null.
    const auto typed = [](const QString& text) {
        // An empty text is bound as '', so the column holds an empty string rather than Null.
        return text.isEmpty() ? QVariant(QStringLiteral("")) : QVariant(text);
    };
    const auto money = [&](const std::optional<Money>& value) {
        // An absent amount binds a Null typed as a string.
        return value ? m_dialect->moneyValue(*value) : QVariant(QMetaType::fromType<QString>());
    };
    // A Null typed as an integer, for a missing CashierID or ApproverID.
    const QVariant noNumber(QMetaType::fromType<int>());
    // An empty OperationID binds Null, and a unique index lets any number of Null rows through, so
    // only operations that carry an ID can collide.
    return insertReturningKey(
        m_db,
        QStringLiteral(
            "INSERT INTO TransTab (RetailerNum, CardSerial, CustomerNum, Point, SumAmount, Amount, "
            "PosReceiptNum, AuthorizationNum, Cashier, CashierID, ApproverID, Approver, OperationID) VALUES "
            "(:branch, :serial, 'CustomerNum', :point, :sum, :amount, :receipt, '', :cashier, :cashierId, "
            ":approverId, :approver, :operation) RETURNING TransID"),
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
          approver ? QVariant(approver->name) : QVariant(QMetaType::fromType<QString>())},
         {QStringLiteral("operation"),
          row.OperationID.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(row.OperationID)}});
}

std::optional<TransactionRepository::StoredTillRow>
TransactionRepository::findOperation(const QString& operationId) const
{
    // Fetches the stored row for an OperationID together with the card's current balances. The
    // LEFT JOIN keeps the row even when no Card matches.
    QSqlQuery query = runSql(m_db,
                             QStringLiteral("SELECT t.TransID, t.CardSerial, t.Point, t.SumAmount, t.Amount, "
                                            "c.SumAmount, c.LoyaltyPoint, c.AvailableAmount FROM TransTab t "
                                            "LEFT JOIN Card c ON c.CardSerial = t.CardSerial "
                                            "WHERE t.OperationID = :operation"),
                             {{QStringLiteral("operation"), operationId}});
    // Only the first row is read.
    if (!query.next())
        return std::nullopt;
    StoredTillRow found;
    found.row.TransID = query.value(0).toLongLong();
    found.row.CardSerial = FieldText(query.value(1));
    found.row.Point = moneyOf(query.value(2));
    found.row.SumAmount = moneyOf(query.value(3));
    found.row.Amount = moneyOf(query.value(4));
    found.row.OperationID = operationId;
    // Columns 5 to 7 are the card's balances.
    found.card = balancesFrom(query, 5);
    return found;
}

bool TransactionRepository::isRepeatedOperation(const AppError& error)
{
    // The server names the index ("transtab_operationid"), SQLite the column
    // ("TransTab.OperationID"); both say it is a unique key.
    const QString text = error.description().toLower();
    // Both wordings are caught after lowercasing: "UNIQUE constraint failed: TransTab.OperationID"
    // contains "operationid" and "unique".
    return text.contains(QLatin1String("operationid")) &&
           (text.contains(QLatin1String("unique")) || text.contains(QLatin1String("duplicate")));
}

std::optional<TransactionRepository::ReceiptRows> TransactionRepository::findForReceipt(const QSqlDatabase& db,
                                                                                      qint64 transId)
{
    // One statement, not two: a till prints after every operation, and on the
    // server each statement is a round trip.
    static const QString sql =
        QStringLiteral("SELECT v.RetailerNum, v.CardSerial, v.FirstName, v.LastName, v.sDate, v.Point, "
                       "v.AvailableAmount, v.Cashier, v.CashierID, %1 FROM vTransTab v "
                       "LEFT JOIN Company c ON c.ID = 1 WHERE v.TransID = :id")
            .arg(CompanyRepository::companyColumns(u"c."));
    QSqlQuery& query = runPrepared(db, sql, {{QStringLiteral("id"), transId}});
    std::optional<ReceiptRows> found;
    if (query.next()) {
        ReceiptRows& rows = found.emplace();
        // Column 9 is the first company column. Null there is taken as no company row, and
        // rows.company is left as it was.
        if (!query.value(9).isNull())
            rows.company = CompanyRepository::companyFrom(query, 9);
        TransTabRow& row = rows.row;
        row.TransID = transId;
        row.RetailerNum = FieldText(query.value(0));
        row.CardSerial = FieldText(query.value(1));
        row.FirstName = FieldText(query.value(2));
        row.LastName = FieldText(query.value(3));
        // storedDateTime reads both the server's QDateTime and the file engine's text.
        row.sDate = storedDateTime(query.value(4));
        row.Point = moneyOf(query.value(5));
        row.AvailableAmount = moneyOf(query.value(6));
        row.Cashier = FieldText(query.value(7));
        // CashierID stays empty when the column is Null.
        if (!query.value(8).isNull())
            row.CashierID = query.value(8).toInt();
    }
    // finish releases the prepared query for the next receipt.
    query.finish();
    return found;
}

QString TransactionRepository::cardSerialOf(const DataAccess& data, qint64 transId)
{
    // Static, because it reads the main database of `data` rather than this repository's
    // connection.
    return FieldText(scalar(data.main(),
                            QStringLiteral("SELECT CardSerial FROM TransTab WHERE TransID = :id"),
                            {{QStringLiteral("id"), transId}}));
}

qint64 TransactionRepository::insertOfficeRow(const TransTabRow& row,
                                              const std::optional<Approver>& approver) const
{
    const auto money = [&](const std::optional<Money>& value) {
        return value ? m_dialect->moneyValue(*value) : QVariant(QMetaType::fromType<QString>());
    };
    const QVariant noNumber(QMetaType::fromType<int>());
    // Unlike insertTillRow, this binds TransKind, LinkedTransID and Reason, and it stores no
    // OperationID. The receipt number is bound as given.
    QSqlQuery query = runSql(
        m_db,
        QStringLiteral(
            "INSERT INTO TransTab (RetailerNum, CardSerial, CustomerNum, Point, SumAmount, Amount, "
            "PosReceiptNum, AuthorizationNum, Cashier, CashierID, TransKind, LinkedTransID, Reason, "
            "ApproverID, Approver) VALUES (:branch, :serial, 'CustomerNum', :point, :sum, :amount, :receipt, "
            "'', :cashier, :cashierId, :kind, :linked, :reason, :approverId, :approver) RETURNING TransID"),
        {{QStringLiteral("branch"),
          row.RetailerNum.isEmpty() ? QVariant(QStringLiteral("")) : QVariant(row.RetailerNum)},
         {QStringLiteral("serial"), row.CardSerial},
         {QStringLiteral("point"), money(row.Point)},
         {QStringLiteral("sum"), money(row.SumAmount)},
         {QStringLiteral("amount"), money(row.Amount)},
         {QStringLiteral("receipt"), row.PosReceiptNum},
         {QStringLiteral("cashier"), row.Cashier},
         {QStringLiteral("cashierId"), row.CashierID ? QVariant(*row.CashierID) : noNumber},
         {QStringLiteral("kind"), row.TransKind},
         {QStringLiteral("linked"),
          row.LinkedTransID ? QVariant(*row.LinkedTransID) : QVariant(QMetaType::fromType<qint64>())},
         {QStringLiteral("reason"), row.Reason},
         {QStringLiteral("approverId"), approver ? QVariant(approver->id) : noNumber},
         {QStringLiteral("approver"),
          approver ? QVariant(approver->name) : QVariant(QMetaType::fromType<QString>())}});
    // RETURNING should yield the new TransID. If there is no row, this throws AppError with code
    // 1.
    if (!query.next())
        throw AppError(1, QStringLiteral("No se obtuvo la clave de la operación."), ownErrorSource());
    return query.value(0).toLongLong();
}

void TransactionRepository::insertOpeningBalances(const QList<OpeningBalance>& cards,
                                                  const OpeningSource& source) const
{
    // A card whose wallet and points are both zero gets no row.
    QList<const OpeningBalance*> credited;
    for (const OpeningBalance& card : cards)
        if (!card.wallet.isZero() || !card.points.isZero())
            credited << &card;
    // The lambda binds s, p and w followed by the row number n, filling the "#" in the row
    // template: n = 3 binds :s3, :p3 and :w3. The shared values are bound once for all rows.
    // SumAmount is written as 0.
    insertRows(m_db,
               QStringLiteral("INSERT INTO TransTab (RetailerNum, CardSerial, CustomerNum, Point, SumAmount, "
                              "Amount, PosReceiptNum, AuthorizationNum, Cashier, CashierID, TransKind, Reason)"),
               QStringLiteral("(:branch, :s#, 'CustomerNum', :p#, 0, :w#, '', '', :cashier, :cashierId, :kind, "
                              ":reason)"),
               credited.size(),
               [&](qsizetype i, int n, QVariantMap& values) {
                   const QString s = QString::number(n);
                   values.insert(u's' + s, credited.at(i)->cardSerial);
                   values.insert(u'p' + s, m_dialect->moneyValue(credited.at(i)->points));
                   values.insert(u'w' + s, m_dialect->moneyValue(credited.at(i)->wallet));
               },
               {{QStringLiteral("branch"), source.branch},
                {QStringLiteral("cashier"), source.cashier},
                {QStringLiteral("cashierId"), source.cashierId},
                {QStringLiteral("kind"), int(TransKind::OpeningBalance)},
                {QStringLiteral("reason"), source.reason}});
    // Opening points are a credit like any other: a lot under the rule of the day.
    QStringList withPoints;
    // Only positive points get a lot. A card credited with only a wallet amount gets its TransTab
    // row but no lot.
    for (const OpeningBalance* card : credited)
        if (card->points > Money())
            withPoints << card->cardSerial;
    // The lot's last day comes from the company's expiry rule as it stands now, applied to
    // source.day.
    if (!withPoints.isEmpty())
        PointLotRepository(m_db, *m_dialect)
            .addLotsOfRows(withPoints, int(TransKind::OpeningBalance),
                           CompanyRepository(m_db).pointExpiryRule().lastDayFor(source.day));
}

std::optional<TransTabRow> TransactionRepository::findById(qint64 transId) const
{
    QSqlQuery query = runSql(
        m_db,
        QStringLiteral(
            "SELECT CardSerial, Point, SumAmount, Amount, TransKind FROM TransTab WHERE TransID = :id"),
        {{QStringLiteral("id"), transId}});
    if (!query.next())
        return std::nullopt;
    TransTabRow row;
    row.TransID = transId;
    row.CardSerial = FieldText(query.value(0));
    row.Point = moneyOf(query.value(1));
    row.SumAmount = moneyOf(query.value(2));
    row.Amount = moneyOf(query.value(3));
    // A Null TransKind reads as 0, which is TransKind::Operation.
    row.TransKind = query.value(4).toInt();
    return row;
}

bool TransactionRepository::isVoided(qint64 transId) const
{
    // A row counts as voided when any Void row links to it.
    return scalar(m_db,
                  QStringLiteral(
                      "SELECT COUNT(*) FROM TransTab WHERE TransKind = :kind AND LinkedTransID = :id"),
                  {{QStringLiteral("kind"), int(TransKind::Void)}, {QStringLiteral("id"), transId}})
               .toInt() > 0;
}

std::optional<TransTabRow> TransactionRepository::nextReplacement(const QString& serial, qint64 after) const
{
    // Follows one step of a card's replacement: the first TransferOut of `serial` after TransID
    // `after`, joined to the TransferIn it links to. The result carries the new card's serial and
    // that TransferIn's TransID.
    QSqlQuery next = runSql(
        m_db,
        QStringLiteral("SELECT i.CardSerial, i.TransID FROM TransTab o JOIN TransTab i ON i.TransID = "
                       "o.LinkedTransID WHERE o.CardSerial = :serial AND o.TransKind = :out AND "
                       "o.TransID > :after AND i.TransKind = :in ORDER BY o.TransID LIMIT 1"),
        {{QStringLiteral("serial"), serial},
         {QStringLiteral("out"), int(TransKind::TransferOut)},
         {QStringLiteral("after"), after},
         {QStringLiteral("in"), int(TransKind::TransferIn)}});
    if (!next.next())
        return std::nullopt;
    TransTabRow row;
    row.CardSerial = next.value(0).toString();
    row.TransID = next.value(1).toLongLong();
    // The join only lets TransferIn rows through, so the kind is set without being read.
    row.TransKind = int(TransKind::TransferIn);
    return row;
}

void TransactionRepository::setLinked(qint64 transId, qint64 linkedTransId) const
{
    // Links the outgoing row (`transId`) to the incoming one (`linkedTransId`).
    runSql(m_db, QStringLiteral("UPDATE TransTab SET LinkedTransID = :in WHERE TransID = :out"),
           {{QStringLiteral("in"), linkedTransId}, {QStringLiteral("out"), transId}});
}

namespace {

// Column positions follow the SELECT in findForVoidReceipt. Column 12 comes from the voided row,
// not from the void.
TransactionRepository::VoidReceiptRows voidReceiptFrom(const QSqlQuery& query)
{
    TransactionRepository::VoidReceiptRows rows;
    rows.row.TransID = query.value(0).toLongLong();
    rows.row.LinkedTransID = query.value(1).toLongLong();
    rows.row.CardSerial = FieldText(query.value(2));
    rows.card.FirstName = FieldText(query.value(3));
    rows.card.LastName = FieldText(query.value(4));
    rows.row.Amount = Money::fromVariant(query.value(5));
    rows.row.Point = Money::fromVariant(query.value(6));
    rows.row.Reason = FieldText(query.value(7));
    rows.row.Cashier = FieldText(query.value(8));
    rows.row.sDate = storedDateTime(query.value(9));
    rows.card.AvailableAmount = Money::fromVariant(query.value(10));
    rows.card.LoyaltyPoint = Money::fromVariant(query.value(11));
    rows.voidedCardSerial = FieldText(query.value(12));
    return rows;
}

} // namespace

std::optional<TransactionRepository::VoidReceiptRows>
TransactionRepository::findForVoidReceipt(const QSqlDatabase& db, qint64 voidId)
{
    // Both joins are LEFT, so the void row is still returned when its card or its linked row is
    // gone.
    QSqlQuery query =
        runSql(db,
               QStringLiteral("SELECT t.TransID, t.LinkedTransID, t.CardSerial, c.FirstName, "
                              "c.LastName, t.Amount, t.Point, t.Reason, t.Cashier, t.sDate, "
                              "c.AvailableAmount, c.LoyaltyPoint, v.CardSerial FROM TransTab t LEFT JOIN "
                              "Card c ON c.CardSerial = t.CardSerial LEFT JOIN TransTab v ON v.TransID = "
                              "t.LinkedTransID WHERE t.TransID = :id"),
               {{QStringLiteral("id"), voidId}});
    return query.next() ? std::optional(voidReceiptFrom(query)) : std::nullopt;
}

} // namespace kavuro

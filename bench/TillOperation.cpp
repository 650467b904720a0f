/*
 * Runs one till operation (look a card up, award the points of a 200 purchase, build the receipt
 * text) three ways, each handed back as an Operation closure called with an index i. Index i picks
 * the card through cardSerial(i, cards) and is also the receipt number. The first way goes through
 * the program's CardLookup, TillService and ReceiptBuilder, built once and shared by every call.
 * The other two run the same statements on the raw sqlite3 C API and on libpq, prepared once in
 * the constructor: read the card, then in one transaction read the balance, add to it, insert the
 * TransTab row and its PointLot lot, commit, and read the company and the stored row to format the
 * receipt in receiptText.
 */
#include "TillOperation.h"

#include "CardLookup.h"
#include "ReceiptBuilder.h"
#include "Sql.h"
#include "TillService.h"

#include <cstdio>
#include <cstdlib>
#include <libpq-fe.h>
#include <memory>
#include <sqlite3.h>

namespace kavuro::bench {

namespace {

// operate binds the placeholders in the order they appear: the date as 1 and the serial as 2.
// Column 4, LoyaltyPoint, is the balance the receipt prints as the previous one.
const char* const kSelectCard =
    "SELECT CustomerNum, FirstName, LastName, SumAmount, LoyaltyPoint, AvailableAmount, "
    "LastVisited, ExpMode, ExpDate, Active, Boletin, EXISTS (SELECT 1 FROM PointLot l WHERE "
    "l.CardSerial = Card.CardSerial AND l.PointLeft > 0 AND l.ExpiresOn < :today) FROM Card WHERE CardSerial = "
    ":serial";
// The points' lot, as the till keeps it.
const char* const kInsertLot =
    "INSERT INTO PointLot (CardSerial, TransID, Point, PointLeft, ExpiresOn, Perpetual) "
    "VALUES (:serial, :trans, :points, :pointsLeft, :expires, :perpetual)";
// The CustomerNum column gets the literal text 'CustomerNum' and AuthorizationNum an empty string.
// The eight placeholders run :branch, :serial, :point, :sum, :amount, :receipt, :cashier,
// :cashierId, which is the order of the raw sides' bindings. RETURNING yields the new TransID as
// column 0.
const char* const kInsert =
    "INSERT INTO TransTab (RetailerNum, CardSerial, CustomerNum, Point, SumAmount, Amount, PosReceiptNum, "
    "AuthorizationNum, Cashier, CashierID) VALUES (:branch, :serial, 'CustomerNum', :point, :sum, :amount, "
    ":receipt, "
    "'', :cashier, :cashierId) RETURNING TransID";
// receiptText takes the header from columns 4 to 8, CompanyName through TaxNumber.
const char* const kSelectCompany =
    "SELECT PointAddPer, PosRequire, IncludeNip, PrintTicket, CompanyName, Address, "
    "Postal, Phone1, TaxNumber FROM Company WHERE ID = :id";
// receiptText indexes these columns by position: 0 branch, 1 serial, 2 and 3 names, 4 date, 5
// points, 7 cashier, 8 cashier id.
const char* const kSelectRow =
    "SELECT RetailerNum, CardSerial, FirstName, LastName, sDate, Point, AvailableAmount, "
    "Cashier, CashierID FROM vTransTab WHERE TransID = :id";

// The balances read again under the write lock, then changed; as the till does.
QString balanceSql(const SqlDialect& d)
{
    // On Postgres, FOR UPDATE locks the card row until COMMIT. SQLite has no such clause, so there
    // the write lock comes from the BEGIN IMMEDIATE that precedes this read.
    return QStringLiteral("SELECT SumAmount, LoyaltyPoint, AvailableAmount, Active, (SELECT SettingValue FROM "
                          "Setting WHERE SettingType = 'VENCEPUNTOS' ORDER BY SettingID LIMIT 1) FROM Card WHERE "
                          "CardSerial = :serial") +
           (d.engine() == Engine::Postgres ? QStringLiteral(" FOR UPDATE") : QString());
}

// Each balance is raised by the dialect's addMoney expression of the column and its parameter.
// operate binds them as 1 to 4: sum 200, points 10, wallet 0, then the serial. RETURNING yields
// the balances after the change.
QString updateSql(const SqlDialect& d)
{
    return QStringLiteral(
               "UPDATE Card SET SumAmount = %1, LoyaltyPoint = %2, AvailableAmount = %3, LastVisited = %4 "
               "WHERE CardSerial = :serial RETURNING SumAmount, LoyaltyPoint, AvailableAmount")
        .arg(d.addMoney(QStringLiteral("SumAmount"), QStringLiteral(":sum")),
             d.addMoney(QStringLiteral("LoyaltyPoint"), QStringLiteral(":points")),
             d.addMoney(QStringLiteral("AvailableAmount"), QStringLiteral(":wallet")), d.currentTimestamp());
}

// The fixed cashier the service records. The raw sides bind the same values by hand: "Ana Ruiz",
// CashierID 1, branch "Centro".
CurrentUserInfo cashier()
{
    CurrentUserInfo user;
    user.UserId = 1;
    user.FirstName = QStringLiteral("Ana");
    user.LastName = QStringLiteral("Ruiz");
    user.Branch = QStringLiteral("Centro");
    return user;
}

// The raw receipt: the same 24 lines, formatted by hand.
std::string receiptText(const std::vector<std::string>& company, const std::vector<std::string>& row,
                        long long id, const std::string& before)
{
    // Separator lines are 48 dashes.
    const auto hyphens = [](int n) { return std::string(size_t(n), '-'); };
    char total[64];
    // Point of the stored row, printed with two decimals: "10" becomes "10.00".
    std::snprintf(total, sizeof total, "%.2f", std::atof(row[5].c_str()));
    char after[64];
    // New balance = previous balance + points awarded: a previous "40.00" and Point "10" print
    // "50.00".
    std::snprintf(after, sizeof after, "%.2f", std::atof(before.c_str()) + std::atof(row[5].c_str()));
    // Twenty-four lines: twenty-one of text, then three empty ones. The date line keeps only the
    // first ten characters of sDate.
    const std::vector<std::string> lines = {company[4],
                                            company[5],
                                            company[6],
                                            "(Tel)" + company[7],
                                            "RFC:" + company[8],
                                            "Atendido Por:" + row[7],
                                            "Tarjeta Num.:" + row[8],
                                            hyphens(48),
                                            "Puntos de Lealtad:",
                                            hyphens(48),
                                            "Cliente Nombre:" + row[2] + " " + row[3],
                                            "Tarjeta Num.:" + row[1],
                                            hyphens(48),
                                            "Saldo Anterior:$" + before,
                                            std::string("Total:$") + total,
                                            std::string("Nuevo Saldo:$") + after,
                                            hyphens(48),
                                            "Sucursal:" + row[0],
                                            "Fecha" + row[4].substr(0, 10),
                                            "Recibo Num.:" + std::to_string(id),
                                            "Gracias por su Visita",
                                            "",
                                            "",
                                            ""};
    // Every line, the last included, ends in CRLF.
    std::string text;
    for (const auto& l : lines)
        text += l + "\r\n";
    return text;
}

} // namespace

// PointAddPer 5 makes a 200 purchase earn 10 points, the figure the raw sides bind directly.
void prepareTillCompany(Database& db)
{
    runSql(db.MainConnection(),
           QStringLiteral("UPDATE Company SET PointAddPer = 5, CompanyName = 'Abarrotes Lupe' WHERE ID = 1"));
}

// Everything here runs once; only the returned closure is called per operation. The closure holds
// shared pointers, so its copies share one lookup, service and receipt builder.
Operation kavuroOperation(Database& db, int cards, bool prepareCompany)
{
    const QSqlDatabase main = db.MainConnection();
    if (prepareCompany)
        prepareTillCompany(db);
    // Read after prepareTillCompany so the rules see its rate; later changes to Company are not
    // seen.
    const CompanyRules rules = CompanyRules::read(main);
    auto lookup = std::make_shared<CardLookup>(main, rules, TillKind::Points);
    auto service =
        std::make_shared<TillService>(DataAccess(main, db.dialect()), rules, cashier(), QLocale::c());
    auto receipts = std::make_shared<ReceiptBuilder>(main, QLocale::c());
    return [lookup, service, receipts, cards](int i) {
        // The closure goes on to dereference found.card, so it relies on the serial existing.
        LookupResult found = lookup->findCard(cardSerial(i, cards), QString());
        // As the till screen does: lapsed points leave the card before it is shown.
        service->expireLapsedPoints(*found.card, QDate::currentDate());
        PointsInput input;
        input.card = found.card;
        input.purchase = QStringLiteral("200");
        // The points come from the service's own calculation of the purchase rather than a fixed
        // number.
        input.points = service->purchaseChanged(input.purchase).points;
        input.receipt = QString::number(i);
        const TillResult result = service->award(input);
        // A refused award ends the process with status 1, so no timing is reported for runs that
        // stored nothing.
        if (!result.isStored()) {
            std::fprintf(stderr, "award refused: %s\n", qPrintable(result.message.text));
            std::exit(1);
        }
        ReceiptRequest request;
        request.TransID = result.stored.TransID;
        // The balance read at lookup, formatted in the C locale.
        request.previousBalance = found.card->LoyaltyPoint.format(QLocale::c());
        // Writing the size to a volatile keeps the receipt build from being optimised away.
        volatile auto size = receipts->build(request).size();
        (void)size;
    };
}

namespace {

// Reads the current row's columns as text, with NULL as an empty string. Callers take it after
// sqlite3_step and before sqlite3_reset, because reset discards the row.
std::vector<std::string> columns(sqlite3_stmt* s)
{
    std::vector<std::string> out;
    for (int c = 0; c < sqlite3_column_count(s); ++c) {
        const auto* text = sqlite3_column_text(s, c);
        out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    return out;
}

} // namespace

// All seven statements are prepared once here; positional with false converts the named
// placeholders for sqlite3, where RawPostgres passes true for libpq.
RawSqlite::RawSqlite(const QString& path, int cardCount) : db(openRawSqlite(path)), cards(cardCount)
{
    const auto prepare = [this](const QString& sql, sqlite3_stmt** stmt) {
        sqlite3_prepare_v2(db, positional(sql, false).c_str(), -1, stmt, nullptr);
    };
    prepare(QLatin1String(kSelectCard), &card);
    prepare(balanceSql(SqlDialect::of(Engine::Sqlite)), &balance);
    prepare(updateSql(SqlDialect::of(Engine::Sqlite)), &update);
    prepare(QLatin1String(kInsert), &insert);
    prepare(QLatin1String(kSelectCompany), &company);
    prepare(QLatin1String(kSelectRow), &row);
    prepare(QLatin1String(kInsertLot), &lot);
}

RawSqlite::~RawSqlite()
{
    // Statements are finalized before the handle is closed, since sqlite3_close refuses a
    // connection that still has unfinalized statements.
    for (auto* s : {card, balance, update, insert, company, row, lot})
        sqlite3_finalize(s);
    sqlite3_close(db);
}

void RawSqlite::operate(int i)
{
    // These strings outlive every step of the call; SQLITE_TRANSIENT still has SQLite copy them at
    // binding.
    const std::string serial = cardSerial(i, cards).toStdString(), receipt = std::to_string(i);
    sqlite3_bind_text(card, 1, "2026-12-15", -1, SQLITE_STATIC);
    sqlite3_bind_text(card, 2, serial.c_str(), -1, SQLITE_TRANSIENT);
    // Only the first row is read.
    sqlite3_step(card);
    const auto found = columns(card);
    sqlite3_reset(card);

    // The write lock is taken at BEGIN, so the balance read and the update cannot interleave with
    // another writer.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_bind_text(balance, 1, serial.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(balance);
    const auto current = columns(balance);
    sqlite3_reset(balance);
    sqlite3_bind_double(update, 1, 200.0);
    sqlite3_bind_double(update, 2, 10.0);
    sqlite3_bind_double(update, 3, 0.0);
    sqlite3_bind_text(update, 4, serial.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(update);
    const auto after = columns(update);
    sqlite3_reset(update);
    sqlite3_bind_text(insert, 1, "Centro", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, serial.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(insert, 3, 10.0);
    sqlite3_bind_double(insert, 4, 200.0);
    // Amount is stored as NULL.
    sqlite3_bind_null(insert, 5);
    sqlite3_bind_text(insert, 6, receipt.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 7, "Ana Ruiz", -1, SQLITE_STATIC);
    sqlite3_bind_int(insert, 8, 1);
    sqlite3_step(insert);
    // The new TransID from RETURNING, read before the reset discards it.
    const long long id = sqlite3_column_int64(insert, 0);
    sqlite3_reset(insert);
    sqlite3_bind_text(lot, 1, serial.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(lot, 2, id);
    sqlite3_bind_double(lot, 3, 10.0);
    sqlite3_bind_double(lot, 4, 10.0);
    // The lot keeps all 10 points left, with a NULL expiry and Perpetual 0.
    sqlite3_bind_null(lot, 5);
    sqlite3_bind_int(lot, 6, 0);
    sqlite3_step(lot);
    sqlite3_reset(lot);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

    // The company and stored-row reads come after COMMIT, outside the transaction.
    sqlite3_bind_int(company, 1, 1);
    sqlite3_step(company);
    const auto header = columns(company);
    sqlite3_reset(company);
    sqlite3_bind_int64(row, 1, id);
    sqlite3_step(row);
    const auto stored = columns(row);
    sqlite3_reset(row);
    // found[4] is LoyaltyPoint as read before the award; an empty row gives an empty previous
    // balance.
    volatile auto size = receiptText(header, stored, id, found.size() > 4 ? found[4] : std::string()).size();
    (void)size;
}

// Each statement is prepared on the server under the name that query later executes.
RawPostgres::RawPostgres(const QString& catalog, int cardCount)
    : conn(connectRawPostgres(catalog)), cards(cardCount)
{
    const auto prepare = [this](const char* name, const QString& sql) {
        check(conn, PQprepare(conn, name, positional(sql, true).c_str(), 0, nullptr));
    };
    prepare("card", QLatin1String(kSelectCard));
    prepare("balance", balanceSql(SqlDialect::of(Engine::Postgres)));
    prepare("upd", updateSql(SqlDialect::of(Engine::Postgres)));
    prepare("ins", QLatin1String(kInsert));
    prepare("company", QLatin1String(kSelectCompany));
    prepare("row", QLatin1String(kSelectRow));
    prepare("lot", QLatin1String(kInsertLot));
}

RawPostgres::~RawPostgres()
{
    PQfinish(conn);
}

// All parameters go as text, and results come back as text. The fields of the first row are copied
// out before the result is passed to check; a query with no rows gives an empty vector.
std::vector<std::string> RawPostgres::query(const char* name, int n, const char* const* values)
{
    PGresult* r = PQexecPrepared(conn, name, n, values, nullptr, nullptr, 0);
    std::vector<std::string> out;
    for (int c = 0; PQntuples(r) > 0 && c < PQnfields(r); ++c)
        out.emplace_back(PQgetvalue(r, 0, c));
    check(conn, r);
    return out;
}

void RawPostgres::operate(int i)
{
    const std::string serial = cardSerial(i, cards).toStdString(), receipt = std::to_string(i);
    const char* cardArgs[] = {serial.c_str()};
    // Date first, then serial, the order of kSelectCard's placeholders.
    const char* lookupArgs[] = {"2026-12-15", serial.c_str()};
    const auto found = query("card", 2, lookupArgs);
    // The transaction keeps the FOR UPDATE lock of the balance read until COMMIT.
    check(conn, PQexec(conn, "BEGIN"));
    const char* upd[] = {"200.00", "10.00", "0.00", serial.c_str()};
    const auto current = query("balance", 1, cardArgs);
    const auto after = query("upd", 4, upd);
    // The null pointer sends Amount as SQL NULL.
    const char* ins[] = {"Centro", serial.c_str(),  "10.00",    "200.00",
                         nullptr,  receipt.c_str(), "Ana Ruiz", "1"};
    // at(0) throws std::out_of_range if the insert returns no row.
    const long long id = std::atoll(query("ins", 8, ins).at(0).c_str());
    const std::string key = std::to_string(id);
    const char* lotArgs[] = {serial.c_str(), key.c_str(), "10.00", "10.00", nullptr, "0"};
    query("lot", 6, lotArgs);
    check(conn, PQexec(conn, "COMMIT"));
    const char* one[] = {"1"};
    const auto header = query("company", 1, one);
    const char* rowArgs[] = {key.c_str()};
    const auto stored = query("row", 1, rowArgs);
    // Unlike the SQLite side, at(4) throws when the card lookup returned no row.
    volatile auto size = receiptText(header, stored, id, found.at(4)).size();
    (void)size;
}

// Any engine other than SQLite takes the Postgres path; where is a file path for SQLite and a
// catalog for Postgres.
Operation rawOperation(Engine engine, const QString& where, int cards)
{
    if (engine == Engine::Sqlite) {
        auto raw = std::make_shared<RawSqlite>(where, cards);
        return [raw](int i) { raw->operate(i); };
    }
    auto raw = std::make_shared<RawPostgres>(where, cards);
    return [raw](int i) { raw->operate(i); };
}

} // namespace kavuro::bench

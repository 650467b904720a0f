// The whole till operation as a cashier meets it — look the card up, award the
// points of a purchase, build the receipt text — through Kavuro's till
// services and, in the same run, through the raw sqlite3 C API and libpq with
// the same statements. Also prints what verifying a card's NIP costs.
//
//   till_operation_bench [operations]     (PostgreSQL: KAVURO_TEST_PG_* variables)

#include "BenchSupport.h"
#include "CardLookup.h"
#include "PasswordHash.h"
#include "ReceiptBuilder.h"
#include "Sql.h"
#include "TillService.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace kavuro;
using namespace kavuro::bench;

namespace {

const char* const kSelectCard = "SELECT CustomerNum, FirstName, LastName, SumAmount, LoyaltyPoint, AvailableAmount, "
                                "LastVisited, ExpMode, ExpDate, Active, Boletin FROM Card WHERE CardSerial = :serial";
const char* const kInsert =
    "INSERT INTO TransTab (RetailerNum, CardSerial, CustomerNum, Point, SumAmount, Amount, PosReceiptNum, "
    "AuthorizationNum, Cashier, CashierID) VALUES (:branch, :serial, 'CustomerNum', :point, :sum, :amount, :receipt, "
    "'', :cashier, :cashierId) RETURNING TransID";
const char* const kSelectCompany = "SELECT PointAddPer, PosRequire, IncludeNip, PrintTicket, CompanyName, Address, "
                                   "Postal, Phone1, TaxNumber FROM Company WHERE ID = :id";
const char* const kSelectRow = "SELECT RetailerNum, CardSerial, FirstName, LastName, sDate, Point, AvailableAmount, "
                               "Cashier, CashierID FROM vTransTab WHERE TransID = :id";

QString updateSql(const SqlDialect& d)
{
    return QStringLiteral("UPDATE Card SET SumAmount = %1, LoyaltyPoint = %2, AvailableAmount = %3, LastVisited = %4 "
                          "WHERE CardSerial = :serial")
        .arg(d.addMoney(QStringLiteral("SumAmount"), QStringLiteral(":sum")),
             d.addMoney(QStringLiteral("LoyaltyPoint"), QStringLiteral(":points")),
             d.addMoney(QStringLiteral("AvailableAmount"), QStringLiteral(":wallet")), d.currentTimestamp());
}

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
std::string receiptText(const std::vector<std::string>& company, const std::vector<std::string>& row, long long id,
                        const std::string& before)
{
    const auto hyphens = [](int n) { return std::string(size_t(n), '-'); };
    char total[64];
    std::snprintf(total, sizeof total, "%.2f", std::atof(row[5].c_str()));
    char after[64];
    std::snprintf(after, sizeof after, "%.2f", std::atof(before.c_str()) + std::atof(row[5].c_str()));
    const std::vector<std::string> lines = {
        company[4], company[5], company[6], "(Tel)" + company[7], "RFC:" + company[8], "Atendido Por:" + row[7],
        "Tarjeta Num.:" + row[8], hyphens(48), "Puntos de Lealtad:", hyphens(48),
        "Cliente Nombre:" + row[2] + " " + row[3], "Tarjeta Num.:" + row[1], hyphens(48),
        "Saldo Anterior:$" + before, std::string("Total:$") + total, std::string("Nuevo Saldo:$") + after,
        hyphens(48), "Sucursal:" + row[0], "Fecha" + row[4].substr(0, 10), "Recibo Num.:" + std::to_string(id),
        "Gracias por su Visita", "", "", ""};
    std::string text;
    for (const auto& l : lines)
        text += l + "\r\n";
    return text;
}

Operation kavuroOperation(Database& db)
{
    const QSqlDatabase main = db.MainConnection();
    runSql(main, QStringLiteral("UPDATE Company SET PointAddPer = 5, CompanyName = 'Abarrotes Lupe' WHERE ID = 1"));
    const CompanyRules rules = CompanyRules::read(main);
    auto lookup = std::make_shared<CardLookup>(main, rules, TillKind::Points);
    auto service = std::make_shared<TillService>(main, db.dialect(), rules, cashier(), QLocale::c());
    auto receipts = std::make_shared<ReceiptBuilder>(main, QLocale::c());
    return [lookup, service, receipts](int i) {
        const LookupResult found = lookup->findCard(cardSerial(i), QString());
        PointsInput input;
        input.card = found.card;
        input.purchase = QStringLiteral("200");
        input.points = service->purchaseChanged(input.purchase).points;
        input.receipt = QString::number(i);
        const TillResult result = service->award(input);
        if (!result.isStored()) {
            std::fprintf(stderr, "award refused: %s\n", qPrintable(result.message.text));
            std::exit(1);
        }
        ReceiptRequest request;
        request.TransID = result.stored.TransID;
        request.previousBalance = found.card->LoyaltyPoint.format(QLocale::c());
        volatile auto size = receipts->build(request).size();
        (void)size;
    };
}

struct RawSqlite
{
    sqlite3* db;
    sqlite3_stmt* card = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* company = nullptr;
    sqlite3_stmt* row = nullptr;

    explicit RawSqlite(const QString& path) : db(openRawSqlite(path))
    {
        const auto prepare = [this](const QString& sql, sqlite3_stmt** stmt) {
            sqlite3_prepare_v2(db, positional(sql, false).c_str(), -1, stmt, nullptr);
        };
        prepare(QLatin1String(kSelectCard), &card);
        prepare(updateSql(SqlDialect::of(Engine::Access)), &update);
        prepare(QLatin1String(kInsert), &insert);
        prepare(QLatin1String(kSelectCompany), &company);
        prepare(QLatin1String(kSelectRow), &row);
    }
    ~RawSqlite()
    {
        for (auto* s : {card, update, insert, company, row})
            sqlite3_finalize(s);
        sqlite3_close(db);
    }
    static std::vector<std::string> columns(sqlite3_stmt* s)
    {
        std::vector<std::string> out;
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            const auto* text = sqlite3_column_text(s, c);
            out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        return out;
    }
    void operate(int i)
    {
        const std::string serial = cardSerial(i).toStdString(), receipt = std::to_string(i);
        sqlite3_bind_text(card, 1, serial.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(card);
        const auto found = columns(card);
        sqlite3_reset(card);

        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_double(update, 1, 200.0);
        sqlite3_bind_double(update, 2, 10.0);
        sqlite3_bind_double(update, 3, 0.0);
        sqlite3_bind_text(update, 4, serial.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(update);
        sqlite3_reset(update);
        sqlite3_bind_text(insert, 1, "Centro", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, serial.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 3, 10.0);
        sqlite3_bind_double(insert, 4, 200.0);
        sqlite3_bind_null(insert, 5);
        sqlite3_bind_text(insert, 6, receipt.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 7, "Ana Ruiz", -1, SQLITE_STATIC);
        sqlite3_bind_int(insert, 8, 1);
        sqlite3_step(insert);
        const long long id = sqlite3_column_int64(insert, 0);
        sqlite3_reset(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

        sqlite3_bind_int(company, 1, 1);
        sqlite3_step(company);
        const auto header = columns(company);
        sqlite3_reset(company);
        sqlite3_bind_int64(row, 1, id);
        sqlite3_step(row);
        const auto stored = columns(row);
        sqlite3_reset(row);
        volatile auto size = receiptText(header, stored, id, found[4]).size();
        (void)size;
    }
};

struct RawPostgres
{
    PGconn* conn;

    explicit RawPostgres(const QString& catalog) : conn(connectRawPostgres(catalog))
    {
        const auto prepare = [this](const char* name, const QString& sql) {
            check(conn, PQprepare(conn, name, positional(sql, true).c_str(), 0, nullptr));
        };
        prepare("card", QLatin1String(kSelectCard));
        prepare("upd", updateSql(SqlDialect::of(Engine::SqlServer)));
        prepare("ins", QLatin1String(kInsert));
        prepare("company", QLatin1String(kSelectCompany));
        prepare("row", QLatin1String(kSelectRow));
    }
    ~RawPostgres() { PQfinish(conn); }
    std::vector<std::string> query(const char* name, int n, const char* const* values)
    {
        PGresult* r = PQexecPrepared(conn, name, n, values, nullptr, nullptr, 0);
        std::vector<std::string> out;
        for (int c = 0; PQntuples(r) > 0 && c < PQnfields(r); ++c)
            out.emplace_back(PQgetvalue(r, 0, c));
        check(conn, r);
        return out;
    }
    void operate(int i)
    {
        const std::string serial = cardSerial(i).toStdString(), receipt = std::to_string(i);
        const char* cardArgs[] = {serial.c_str()};
        const auto found = query("card", 1, cardArgs);
        check(conn, PQexec(conn, "BEGIN"));
        const char* upd[] = {"200.00", "10.00", "0.00", serial.c_str()};
        query("upd", 4, upd);
        const char* ins[] = {"Centro", serial.c_str(), "10.00", "200.00", nullptr, receipt.c_str(), "Ana Ruiz", "1"};
        const long long id = std::atoll(query("ins", 8, ins).at(0).c_str());
        check(conn, PQexec(conn, "COMMIT"));
        const char* one[] = {"1"};
        const auto header = query("company", 1, one);
        const std::string key = std::to_string(id);
        const char* rowArgs[] = {key.c_str()};
        const auto stored = query("row", 1, rowArgs);
        volatile auto size = receiptText(header, stored, id, found[4]).size();
        (void)size;
    }
};

void nipCost()
{
    const QString stored = password::hash(QStringLiteral("4321"), password::Strength::Nip);
    std::vector<double> ms;
    QElapsedTimer timer;
    for (int i = 0; i < 15; ++i) {
        timer.start();
        volatile bool ok = password::verify(stored, QStringLiteral("4321"));
        (void)ok;
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("NIP check   %8.1f ms per card read (median of %zu)\n", ms[ms.size() / 2], ms.size());
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int operations = argc > 1 ? std::max(60, std::atoi(argv[1])) : 1200;
    onEachEngine([&](const char* engine, Database& db, const QString& where) {
        const Operation kavuro = kavuroOperation(db);
        if (db.engine() == Engine::Access) {
            RawSqlite raw(where);
            compare(engine, kavuro, [&](int i) { raw.operate(i); }, operations);
        } else {
            RawPostgres raw(where);
            compare(engine, kavuro, [&](int i) { raw.operate(i); }, operations);
        }
    });
    nipCost();
    return 0;
}

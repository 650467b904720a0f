/*
 * Runs one worker process of the till concurrency test and writes each operation as a
 * tab-separated log line. runTillWorker opens the shared database and then, for each requested
 * operation, reads a random card from C00 to C19 through a points lookup. It performs a random
 * award, redeem, load or pay under the worker's own cashier name and times it. For a stored result
 * it builds the receipt and checks that it names the card and the row. Lines go out through toLine
 * and are read back with fromLine, so both must keep the same ten fields in the same order.
 */
#include "TillWorker.h"

#include "CardLookup.h"
#include "Errors.h"
#include "ReceiptBuilder.h"
#include "SecretStore.h"
#include "TestDatabases.h"
#include "TillService.h"
#include "TillTestData.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>

namespace kavuro::test {

namespace {

// Any engine word other than sqlite means PostgreSQL; with no server in the environment this
// returns false and the worker exits with 4.
bool openWorkerDatabase(Database& database, const QString& engine, const QString& where)
{
    if (engine == QLatin1String("sqlite"))
        return database.openMainFile(where);
    const auto server = PgServer::fromEnvironment();
    return server && database.openMainServer(server->hostAndPort(), where, server->user, server->password);
}

QString randomAmount(QRandomGenerator& random, qint64 maxHundredths)
{
    // bounded gives 0 to max-1, so the amount runs from 1 to max hundredths; for 50000 that is
    // 0.01 to 500.00.
    return Money::fromHundredths(1 + qint64(random.bounded(quint64(maxHundredths)))).format(kMexico);
}

} // namespace

QString WorkerOperation::toLine() const
{
    // An absent Amount is written as an empty field, which keeps it apart from an amount of zero.
    return QStringList{QString::number(worker),
                       kind,
                       status,
                       QString::number(transId),
                       serial,
                       QString::number(point),
                       QString::number(sum),
                       hasAmount ? QString::number(amount) : QString(),
                       QString::number(micros),
                       receiptNamesCard ? QStringLiteral("1") : QStringLiteral("0")}
        .join(u'\t');
}

WorkerOperation WorkerOperation::fromLine(const QString& line)
{
    const QStringList f = line.split(u'\t');
    WorkerOperation op;
    // A line without exactly ten fields yields a default operation with an empty status.
    if (f.size() != 10)
        return op;
    op.worker = f[0].toInt();
    op.kind = f[1];
    op.status = f[2];
    op.transId = f[3].toLongLong();
    op.serial = f[4];
    op.point = f[5].toLongLong();
    op.sum = f[6].toLongLong();
    op.hasAmount = !f[7].isEmpty();
    op.amount = f[7].toLongLong();
    op.micros = f[8].toLongLong();
    op.receiptNamesCard = f[9] == QLatin1String("1");
    return op;
}

int runTillWorker(const QStringList& arguments)
{
    // Exit codes: 2 for a wrong argument count, 3 when the log cannot be opened, 4 when the
    // database cannot be opened, 5 when a card is not shown.
    if (arguments.size() != 6)
        return 2;
    const QString engine = arguments[0];
    const int worker = arguments[2].toInt();
    const int operations = arguments[3].toInt();
    // A fixed seed makes each worker's run of kinds, cards and amounts repeat from run to run.
    QRandomGenerator random(arguments[4].toUInt());
    QFile log(arguments[5]);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 3;
    QTextStream out(&log);

    TempProgramFolder folder;
    ScriptedDialogs dialogs;
    SessionSecretStore secrets;
    Database database(folder.folder(), secrets);
    if (!openWorkerDatabase(database, engine, arguments[1]))
        return 4;
    const QSqlDatabase db = database.MainConnection();
    CurrentUserInfo user = cashier();
    // Each worker stores rows under its own first name, which the parent checks against TransTab's
    // cashier column.
    user.FirstName = QStringLiteral("Caja%1").arg(worker);
    const CompanyRules rules = CompanyRules::read(db);
    const CardLookup pointsLookup(db, rules, TillKind::Points);
    const TillService service({db, database.dialect()}, rules, user, kMexico);
    const ReceiptBuilder receipts(db, kMexico);
    static const char* const kinds[] = {"award", "redeem", "load", "pay"};

    for (int i = 0; i < operations; ++i) {
        WorkerOperation op;
        op.worker = worker;
        op.kind = QLatin1String(kinds[random.bounded(4)]);
        const QString serial = QStringLiteral("C%1").arg(random.bounded(20), 2, 10, QLatin1Char('0'));
        // The card is read again for each operation, so its balances are as of that read; other
        // workers may change them before the operation is stored.
        const LookupResult found = pointsLookup.findCard(serial, {});
        if (!found.shown())
            return 5;
        const CardInfo& card = *found.card;
        const QString receipt = QStringLiteral("W%1-%2").arg(worker).arg(i);
        QElapsedTimer timer;
        timer.start();
        TillResult result;
        try {
            if (op.kind == QLatin1String("award")) {
                const QString purchase = randomAmount(random, 50000);
                result =
                    service.award({card, purchase, service.purchaseChanged(purchase).points, {}, receipt});
            } else if (op.kind == QLatin1String("redeem")) {
                // Up to one and a half times the balance shown, so some are refused.
                const QString points =
                    randomAmount(random, std::max<qint64>(card.LoyaltyPoint.hundredths() * 3 / 2, 100));
                result = service.redeem({card, QStringLiteral("0"), points, {}, receipt});
            } else if (op.kind == QLatin1String("load")) {
                result = service.load({card, randomAmount(random, 20000), receipt});
            } else {
                // As with redeem, up to one and a half times the wallet shown, and at least up to
                // 1.00 when the wallet is empty.
                const QString amount =
                    randomAmount(random, std::max<qint64>(card.AvailableAmount.hundredths() * 3 / 2, 100));
                result = service.pay({card, amount, receipt});
            }
        } catch (const AppError& e) {
            // A database failure is a fault this test exists to find: log it and go on.
            QTextStream(stderr) << "worker " << worker << ": " << e.description() << '\n';
            // A failed operation is logged with status N and a kind ending in -failed, which the
            // parent treats as a failure of the test.
            result.status = TillResult::Status::Nothing;
            op.kind += QStringLiteral("-failed");
        }
        // Covers only the service call, including any wait for other tills, not the card read or
        // the receipt.
        op.micros = timer.nsecsElapsed() / 1000;
        op.serial = serial;
        op.status = result.isStored()    ? QStringLiteral("S")
                    : result.isRefused() ? QStringLiteral("R")
                                         : QStringLiteral("N");
        if (result.isStored()) {
            op.transId = result.stored.TransID;
            op.point = result.stored.Point.hundredths();
            op.sum = result.stored.SumAmount.hundredths();
            op.hasAmount = result.stored.Amount.has_value();
            op.amount = result.stored.Amount.value_or(Money()).hundredths();
            ReceiptRequest request;
            request.wallet = op.kind == QLatin1String("load") || op.kind == QLatin1String("pay");
            request.isPayment = op.kind == QLatin1String("pay");
            request.TransID = op.transId;
            // The receipt is given the points balance as it was read before this operation.
            request.previousBalance = card.LoyaltyPoint.format(kMexico);
            const QString text = receipts.build(request);
            // The card line and the receipt number must each appear as a whole line, so the
            // receipt belongs to this operation's row.
            op.receiptNamesCard =
                text.contains(QStringLiteral("\r\nTarjeta Num.:") + serial + QStringLiteral("\r\n")) &&
                text.contains(QStringLiteral("Recibo Num.:%1\r\n").arg(op.transId));
        }
        out << op.toLine() << '\n';
    }
    out.flush();
    return 0;
}

} // namespace kavuro::test

// A holder's data on both engines: the copy he may ask for (the PDF read
// back with pdftotext holds exactly his data and rows, also those of the
// card he held before a replacement) and the erasure that keeps the books
// (his data gone from every column of every table, every total as it was).
#include "HolderDataReport.h"
#include "HolderPrivacyService.h"
#include "MailRunRepository.h"
#include "OperationsService.h"
#include "ReadBack.h"
#include "ReportRepository.h"
#include "Seed.h"
#include "Sql.h"
#include "TestDatabases.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlRecord>
#include <QTest>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// Fixed clock for the privacy service; the user log's time below is this value written
// month/day/year.
const QDateTime kNow(QDate(2026, 6, 15), QTime(10, 30));
// What is held about Ana, and about Bea, who must never show in Ana's copy.
const QStringList kAna = {QStringLiteral("Anacleta"),      QStringLiteral("Zamudio"),
                          QStringLiteral("555-0101"),      QStringLiteral("Calle Olmo 12"),
                          QStringLiteral("ana.zamudio@example.org"), QStringLiteral("/fotos/ana.jpg")};
// kBea's values must also survive the erasure, proving it reaches only one holder.
const QStringList kBea = {QStringLiteral("Beatriz"), QStringLiteral("Quiroga"), QStringLiteral("Calle Pino 9"),
                          QStringLiteral("bea.quiroga@example.org")};

// A user whose login name and operator number are both gerente, the value the user log must show;
// only the role changes between calls.
CurrentUserInfo user(const QString& role)
{
    CurrentUserInfo u;
    u.UserId = 1;
    u.LoginName = QStringLiteral("gerente");
    u.OperatorNum = QStringLiteral("gerente");
    u.FirstName = QStringLiteral("Gloria");
    u.Role = role;
    return u;
}

// Card ID for a serial; a serial with no card gives 0, since an invalid value converts to 0.
qint64 idOf(const QSqlDatabase& db, const QString& serial)
{
    return scalar(db, QStringLiteral("SELECT ID FROM Card WHERE CardSerial = :s"), {{QStringLiteral("s"), serial}})
        .toLongLong();
}

// Ana's card 1001 replaced by 1002 (its rows on both), Bea's 2002, one
// mailing to both, consent given and withdrawn.
void seed(EngineFixture& fx)
{
    // A failing QVERIFY here returns only from seed, so callers check currentTestFailed before
    // going on.
    const QSqlDatabase db = fx.main();
    addCard(db, fx.dialect(),
            {.serial = QStringLiteral("1001"), .firstName = kAna[0], .lastName = kAna[1], .nip = QStringLiteral("4321"),
             .email = kAna[4]});
    addCard(db, fx.dialect(),
            {.serial = QStringLiteral("2002"), .firstName = kBea[0], .lastName = kBea[1], .email = kBea[3]});
    // Phone, address and photo are set by SQL so that every kAna value is stored somewhere in
    // Card.
    runSql(db, QStringLiteral("UPDATE Card SET Phone1 = :p, Address = :a, pic = '/fotos/ana.jpg' WHERE CardSerial = '1001'"),
           {{QStringLiteral("p"), kAna[2]}, {QStringLiteral("a"), kAna[3]}});
    runSql(db, QStringLiteral("UPDATE Card SET Address = :a WHERE CardSerial = '2002'"), {{QStringLiteral("a"), kBea[2]}});
    const DataAccess data(db, fx.dialect());
    const HolderPrivacyService privacy(data, user(QStringLiteral("Admin")), kNow);
    QVERIFY(privacy.recordConsent(idOf(db, "1001"), true, HolderPrivacyService::fromEnrolment()).saved());
    QVERIFY(privacy.recordConsent(idOf(db, "2002"), true, HolderPrivacyService::fromEnrolment()).saved());
    const OperationsService ops(data, user(QStringLiteral("Admin")));
    // 50.00 wallet and 10.00 points go onto 1001 before the replacement, and the balances then sit
    // on 1002. The -20.00 on 1002 leaves 30.00 and 10.00, the balance named in the refusal
    // message.
    QVERIFY(ops.adjust(QStringLiteral("1001"), Money::fromHundredths(5000), Money::fromHundredths(1000),
                       QStringLiteral("Carga inicial")).stored);
    QVERIFY(ops.replaceCard(QStringLiteral("1001"), QStringLiteral("1002"), QStringLiteral("Tarjeta robada")).stored);
    QVERIFY(ops.adjust(QStringLiteral("1002"), Money::fromHundredths(-2000), Money(), QStringLiteral("Compra")).stored);
    QVERIFY(ops.adjust(QStringLiteral("2002"), Money::fromHundredths(3000), Money::fromHundredths(500),
                       QStringLiteral("Carga")).stored);
    // Consent, given on 1001, is withdrawn through 1002's ID.
    QVERIFY(privacy.withdraw(idOf(db, "1002")).saved());
    // The mailing run keeps each recipient's name and email, another place the erasure must reach.
    MailRunRepository(data).start(kNow, QStringLiteral("Junio"), QStringLiteral("Ofertas"), {},
                                  {{.cardId = idOf(db, "1001"), .name = kAna[0] + u' ' + kAna[1], .email = kAna[4]},
                                   {.cardId = idOf(db, "2002"), .name = kBea[0] + u' ' + kBea[1], .email = kBea[3]}});
}

QSet<QString> transIdsOf(const QSqlDatabase& db, const QString& where)
{
    // where is appended as raw SQL, so callers pass fixed test text only.
    QSqlQuery query = runSql(db, QStringLiteral("SELECT TransID FROM TransTab WHERE ") + where);
    QSet<QString> ids;
    while (query.next())
        ids << query.value(0).toString();
    return ids;
}

// Every text of every row of every table of the database.
QStringList everyStoredText(EngineFixture& fx)
{
    // SQLite lists its tables in sqlite_master, with internal sqlite_ tables skipped; other
    // engines use information_schema's base tables of the current schema.
    const QString tables =
        fx.dialect().engine() == Engine::Sqlite
            ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")
            : QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = "
                             "current_schema() AND table_type = 'BASE TABLE'");
    QStringList names;
    for (QSqlQuery query = runSql(fx.main(), tables); query.next();)
        names << query.value(0).toString();
    QStringList texts;
    for (const QString& table : std::as_const(names)) {
        QSqlQuery rows = runSql(fx.main(), QStringLiteral("SELECT * FROM %1").arg(table));
        while (rows.next())
            for (int i = 0; i < rows.record().count(); ++i)
                texts << table + u'.' + rows.record().fieldName(i) + u'=' + rows.value(i).toString();
    }
    return texts;
}

// Case-insensitive substring search; a text matching two values is listed twice.
QStringList holding(const QStringList& texts, const QStringList& values)
{
    QStringList found;
    for (const QString& text : texts)
        for (const QString& value : values)
            if (text.contains(value, Qt::CaseInsensitive))
                found << text;
    return found;
}

// The totals the reports print: every amount and points column of each report, summed.
QList<qint64> reportTotals(EngineFixture& fx)
{
    // For each report there is one sum per column (0 for a column with no money cells) plus the
    // row count. Dates far apart cover every row, so comparing the lists before and after shows no
    // total or count changed.
    const reports::ReportRepository reports(fx.main(), fx.dialect());
    QList<qint64> totals;
    for (const reports::RowSet& set :
         {reports.liabilities(QDate(2099, 12, 31)), reports.balancesAndPoints(),
          reports.branchMovements(QString(), QDate(2000, 1, 1), QDate(2100, 1, 1))}) {
        for (int column = 0; column < set.columns().size(); ++column) {
            qint64 sum = 0;
            for (std::size_t row = 0; row < set.rowCount(); ++row)
                if (set.value(row, column).isMoney())
                    sum += set.value(row, column).money().hundredths();
            totals << sum;
        }
        totals << qint64(set.rowCount());
    }
    return totals;
}

} // namespace

class tst_holderdata : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }
    void theCopyHoldsExactlyTheHoldersDataAndRows();
    void erasureIsRefused_data();
    void erasureIsRefused();
    void erasureLeavesNoTraceAndKeepsTheBooks();
};

void tst_holderdata::theCopyHoldsExactlyTheHoldersDataAndRows()
{
    KAVURO_ENGINE_FIXTURE(fx);
    seed(fx);
    // Stops here when seed failed, so later checks do not run on half-built data.
    if (QTest::currentTestFailed())
        return;
    const QString pdf = fx.folder().file(QStringLiteral("datos.pdf"));
    // Asked for the new card 1002, the copy must still show the old card 1001's rows.
    reports::writeHolderData({fx.main(), fx.dialect()}, idOf(fx.main(), "1002"), kNow.date(), pdf);
    keepForLooking(pdf, QStringLiteral("datos-del-titular"));
    QStringList lines;
    for (const QStringList& page : pdfPages(pdf))
        lines << page;
    const QString text = lines.join(u'\n');
    for (const QString& value : kAna)
        QVERIFY2(text.contains(value), qPrintable(value));
    // Bea's texts are searched within the whole copy as a single text.
    QVERIFY2(holding({text}, kBea).isEmpty(), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("2002")));
    QVERIFY(!text.contains(QStringLiteral("4321"))); // the NIP is never printed
    // Each search starts where the previous heading was found, so the headings must appear in this
    // order; a missing one gives -1.
    qsizetype at = 0;
    for (const QString& part :
         {QStringLiteral("Datos del titular"), QStringLiteral("Datos personales (tarjeta 1002)"),
          QStringLiteral("Nip registrado (se guarda cifrado)"), QStringLiteral("Tarjetas del titular 1001, 1002"),
          QStringLiteral("Consentimiento para promociones"), QStringLiteral("Alta de la tarjeta"),
          QStringLiteral("Pantalla de la tarjeta"), QStringLiteral("Movimientos de la tarjeta 1001"),
          QStringLiteral("Movimientos de la tarjeta 1002")}) {
        at = text.indexOf(part, at);
        QVERIFY2(at >= 0, qPrintable(part + u'\n' + text));
    }
    // The rows are exactly those of the holder's two cards.
    static const QRegularExpression row(QStringLiteral(R"(^(\d+) \d\d/\d\d/\d{4} \d\d:\d\d)"));
    QSet<QString> printed;
    for (const QString& line : std::as_const(lines))
        if (const auto match = row.match(line); match.hasMatch())
            printed << match.captured(1);
    QCOMPARE(printed, transIdsOf(fx.main(), QStringLiteral("CardSerial IN ('1001', '1002')")));
    QCOMPARE(printed.size(), 4);
}

void tst_holderdata::erasureIsRefused_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("emptied");
    QTest::addColumn<QString>("message");
    // emptied zeroes the balance first, so the first two rows can only be refused for role or
    // reason, and the third keeps 30.00 and 10.00.
    QTest::newRow("a cashier") << "Cashier" << "Solicitud del titular" << true
                               << HolderPrivacyService::notAllowedMessage();
    // A reason made only of blanks counts as none.
    QTest::newRow("no reason") << "Manager" << "   " << true
                               << "Escriba el motivo de la anonimización. Es un dato requerido.";
    QTest::newRow("wallet money left") << "Admin" << "Solicitud del titular" << false
                                       << "La tarjeta 1002 tiene Saldo Monedero 30.00 y Saldo Puntos 10.00. Antes de "
                                          "anonimizar al titular devuelva ese saldo o déle de baja con un \"Ajuste\" "
                                          "que lo deje en 0.00; los movimientos quedan registrados. No se borró nada.";
}

void tst_holderdata::erasureIsRefused()
{
    QFETCH(QString, role);
    QFETCH(QString, reason);
    QFETCH(bool, emptied);
    QFETCH(QString, message);
    KAVURO_ENGINE_FIXTURE(fx);
    seed(fx);
    const DataAccess data(fx.main(), fx.dialect());
    if (emptied)
        QVERIFY(OperationsService(data, user(QStringLiteral("Admin")))
                    .adjust(QStringLiteral("1002"), Money::fromHundredths(-3000), Money::fromHundredths(-1000),
                            QStringLiteral("Devolución"))
                    .stored);
    // Every stored text is compared before and after, so a refusal must write nothing at all, not
    // even a log row.
    const QStringList before = everyStoredText(fx);
    const SaveOutcome outcome =
        HolderPrivacyService(data, user(role), kNow).anonymise(idOf(fx.main(), "1001"), reason);
    QCOMPARE(outcome.status, SaveOutcome::Status::Refused);
    QCOMPARE(outcome.message, message);
    QCOMPARE(everyStoredText(fx), before);
}

void tst_holderdata::erasureLeavesNoTraceAndKeepsTheBooks()
{
    KAVURO_ENGINE_FIXTURE(fx);
    seed(fx);
    const DataAccess data(fx.main(), fx.dialect());
    // The balance given back first, as the shop must.
    QVERIFY(OperationsService(data, user(QStringLiteral("Admin")))
                .adjust(QStringLiteral("1002"), Money::fromHundredths(-3000), Money::fromHundredths(-1000),
                        QStringLiteral("Devolución"))
                .stored);
    // Kept as a guard: kAna's data must be stored before the erasure, or the empty check after it
    // would prove nothing.
    QVERIFY(!holding(everyStoredText(fx), kAna).isEmpty());
    const QList<qint64> totals = reportTotals(fx);
    const int rows = scalar(fx.main(), QStringLiteral("SELECT COUNT(*) FROM TransTab")).toInt();

    // Asked from the old card: the new one is the same holder's.
    const SaveOutcome outcome = HolderPrivacyService(data, user(QStringLiteral("Manager")), kNow)
                                    .anonymise(idOf(fx.main(), "1001"), QStringLiteral("Solicitud escrita"));
    QVERIFY2(outcome.saved(), qPrintable(outcome.message));

    const QStringList texts = everyStoredText(fx);
    QCOMPARE(holding(texts, kAna), QStringList());
    // Bea's data must still be stored.
    QCOMPARE(holding(texts, kBea).size() > 0, true);
    QCOMPARE(reportTotals(fx), totals);
    QCOMPARE(scalar(fx.main(), QStringLiteral("SELECT COUNT(*) FROM TransTab")).toInt(), rows);
    // Both the old and the new card must be marked Anonymised.
    QCOMPARE(scalar(fx.main(), QStringLiteral("SELECT COUNT(*) FROM Card WHERE Anonymised IS NOT NULL AND "
                                              "CardSerial IN ('1001', '1002')"))
                 .toInt(),
             2);
    // The user log says who and when, not what was erased nor why.
    QSqlQuery log = runSql(fx.main(), QStringLiteral("SELECT LibrarianID, LoginEntrada, Detail FROM tblUsersLog "
                                                     "WHERE Detail IS NOT NULL"));
    QVERIFY(log.next());
    QCOMPARE(log.value(0).toString(), QStringLiteral("gerente"));
    QCOMPARE(log.value(1).toString(), QStringLiteral("6/15/26 10:30"));
    QCOMPARE(log.value(2).toString(), QStringLiteral("Anonimizar titular de la tarjeta 1001"));
    // Exactly one log row carries a detail.
    QVERIFY(!log.next());
    // Once is enough.
    QCOMPARE(HolderPrivacyService(data, user(QStringLiteral("Admin")), kNow)
                 .anonymise(idOf(fx.main(), "1002"), QStringLiteral("Otra vez"))
                 .message,
             QStringLiteral("El titular de esta tarjeta ya fue anonimizado."));
}

QTEST_MAIN(tst_holderdata)
#include "tst_holderdata.moc"

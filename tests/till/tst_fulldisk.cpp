#include "CardLookup.h"
#include "CompanyRules.h"
#include "ScratchMount.h"
#include "Sql.h"
#include "TillService.h"
#include "TillTestData.h"

#include <QFile>
#include <QTest>

using namespace kavuro;
using namespace kavuro::test;

namespace {

const QString kCard = QStringLiteral("1001");

// A till whose program folder lives on a small disk of its own.
struct SmallDiskTill
{
    explicit SmallDiskTill(const ScratchMount& disk) : folder(disk.path())
    {
        database.prepareFirstStart({});
        if (!database.openMainFile(folder.DefaultDatabasePath()))
            QFAIL(qPrintable(Database::providerErrorsText(database.lastErrors())));
        setCompany(db(), database.dialect(), {});
        addCard(db(), database.dialect(), {.serial = kCard});
    }
    QSqlDatabase db() const { return database.MainConnection(); }

    // One wallet load of 1.00; the error's text when the database refused it.
    std::optional<QString> loadOne(int number) const
    {
        const CompanyRules rules = CompanyRules::read(db());
        try {
            const LookupResult found = CardLookup(db(), rules, TillKind::Wallet).findCard(kCard, {});
            if (!found.shown())
                return QStringLiteral("card not shown");
            const TillResult result =
                TillService({db(), database.dialect()}, rules, cashier(), kMexico)
                    .load({*found.card, QStringLiteral("1.00"), QStringLiteral("R%1").arg(number)});
            return result.isStored() ? std::nullopt : std::optional<QString>(result.message.text);
        } catch (const AppError& e) {
            return e.description();
        }
    }

    ProgramFolder folder;
    ScriptedDialogs dialogs;
    SessionSecretStore secrets;
    Database database{folder, secrets};
};

} // namespace

// The till on a disk that fills up: it says so, loses nothing, and works
// again as soon as a little space is freed, though the write-ahead log had
// not yet grown to the size at which it is reused.
class tst_fulldisk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tillWorksAgainOnceSomeSpaceIsFree();
};

void tst_fulldisk::tillWorksAgainOnceSomeSpaceIsFree()
{
    // Smaller than the log's automatic checkpoint size (1000 pages of 4 KiB).
    ScratchMount disk(3 * 1024 * 1024);
    if (!disk.mounted())
        QSKIP(qPrintable(disk.skipReason()));
    SmallDiskTill till(disk);
    QVERIFY(!till.loadOne(0));
    const QString filler = disk.file(QStringLiteral("relleno"));
    const qint64 filled = disk.fill(QStringLiteral("relleno"));
    QVERIFY(filled > 0);

    // Operations go on while the log can be reused, then the disk refuses one.
    int stored = 1;
    std::optional<QString> refused;
    for (int i = 1; i < 20000 && !refused; ++i) {
        refused = till.loadOne(i);
        if (!refused)
            ++stored;
    }
    QVERIFY2(refused, "the disk never filled");
    QVERIFY2(refused->contains(QStringLiteral("el disco está lleno")), qPrintable(*refused));
    QCOMPARE(transCount(till.db()), qint64(stored));
    QCOMPARE(balancesOf(till.db(), kCard).wallet, Money::fromHundredths(100 * stored));

    // A little space is freed: far less than the log would take to grow to
    // its reuse size. Every later operation is stored.
    QVERIFY(QFile::resize(filler, filled - 256 * 1024));
    for (int i = 0; i < 200; ++i) {
        const auto failed = till.loadOne(100000 + i);
        QVERIFY2(!failed, qPrintable(QStringLiteral("operation %1 after the space was freed: %2")
                                         .arg(i)
                                         .arg(failed.value_or(QString()))));
        ++stored;
    }
    QCOMPARE(transCount(till.db()), qint64(stored));
    QCOMPARE(balancesOf(till.db(), kCard).wallet, Money::fromHundredths(100 * stored));
}

QTEST_GUILESS_MAIN(tst_fulldisk)
#include "tst_fulldisk.moc"

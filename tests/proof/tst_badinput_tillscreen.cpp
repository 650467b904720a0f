#include "BadInputChecks.h"
#include "Database.h"
#include "ScreenFixture.h"
#include "ScreenTestHelpers.h"
#include "TestDatabases.h"
#include "TillTestData.h"
#include "frmMonedero.h"

#include <QLineEdit>
#include <QSqlQuery>
#include <QTest>

using namespace kavuro;
using namespace kavuro::test;

namespace {

const QString kTillCode = QStringLiteral("CAJA-PRUEBA-0001");

qint64 newestTransId(const QSqlDatabase& db)
{
    QSqlQuery query(db);
    return query.exec(QStringLiteral("SELECT MAX(TransID) FROM TransTab")) && query.next()
               ? query.value(0).toLongLong()
               : 0;
}

// Types into a box key by key, as a keyboard or an input method sends them:
// characters beyond ASCII come as key events carrying their text.
// Returns what the box shows before `then` is pressed.
QString typeKeys(QWidget* screen, const QString& name, const QString& text, Qt::Key then)
{
    auto* box = child<QLineEdit>(screen, name);
    box->setFocus();
    box->clear();
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(box, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    const QString shown = box->text();
    QTest::keyClick(box, then);
    return shown;
}

} // namespace

// The wallet till as the cashier works it, under both locales: each hostile amount typed into the amount box
// and sent with Enter (a load) or Down (a payment). The box drops the keys it does not take, as the cashier
// sees; what it shows is stored as the amount it plainly reads as, or refused with a Spanish message, and
// nothing else in the database changes.
class tst_badinput_tillscreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanupTestCase()
    {
        QLocale::setDefault(QLocale::c());
        BadInputTally::print();
    }

    void walletAmountBox_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("payment");
        for (const char* locale : {"es_MX", "es_ES"}) {
            QTest::addRow("load %s", locale) << QString::fromLatin1(locale) << false;
            QTest::addRow("payment %s", locale) << QString::fromLatin1(locale) << true;
        }
    }

    void walletAmountBox()
    {
        QFETCH(QString, locale);
        QFETCH(bool, payment);
        // The till screens are driven on the file database, as in tests/till;
        // the amounts reach both engines through the service in tst_badinput_till.
        ScreenFixture fx;
        QVERIFY(fx.ready());
        QLocale::setDefault(QLocale(locale));
        setCompany(fx.main(), fx.dialect(), RulesSeed{});
        addCard(fx.main(), fx.dialect(),
                {.points = Money::fromHundredths(50'000'000'000'000),
                 .wallet = Money::fromHundredths(50'000'000'000'000)});
        addTill(fx.config(), kTillCode, QStringLiteral("Impresora que no existe"));
        fx.logIn(cashier());
        fx.setTill(kTillCode);
        frmMonedero screen(fx.context());
        showActive(&screen);

        QStringList faults;
        auto after = DatabaseSnapshot::take(fx.main());
        for (const BadText& input : badAmounts()) {
            readCard(&screen);
            fx.dialogs().clear();
            const auto before = std::move(after);
            const qint64 rows = transCount(fx.main());
            const QString shown = typeKeys(&screen, QStringLiteral("txtAdd"), input.text,
                                           payment ? Qt::Key_Down : Qt::Key_Return);
            after = DatabaseSnapshot::take(fx.main());
            const QString taken =
                fx.dialogs().messages.isEmpty() ? QString() : fx.dialogs().messageTexts().join(u' ');
            const bool stored = transCount(fx.main()) > rows;
            if (!stored && taken.isEmpty()) {
                // The box would not take those keys: nothing was sent, nothing changed.
                BadInputTally::tried();
                if (!after.changesSince(before).isEmpty()) {
                    BadInputTally::lost();
                    faults << input.name + QStringLiteral(": nothing said, yet changed");
                }
                continue;
            }
            QVariant readBack;
            if (stored) {
                readBack = qlonglong(
                    qAbs(Money::fromVariant(storedValue(fx.main(), QStringLiteral("TransTab"),
                                                        QStringLiteral("Amount"), newestTransId(fx.main()),
                                                        QStringLiteral("TransID")))
                             .hundredths()));
            }
            const auto plain = plainHundredths(shown, 6);
            const QVariant typed =
                plain ? QVariant(qlonglong(*plain)) : QVariant(QStringLiteral("no amount"));
            const QString fault =
                judgeInput(input.name, before, after, stored, taken,
                           {QStringLiteral("TransTab"), QStringLiteral("Card"), QStringLiteral("PointLot"), QStringLiteral("PointDraw")},
                           readBack, typed);
            if (!fault.isEmpty())
                faults << fault;
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }
};

QTEST_MAIN(tst_badinput_tillscreen)
#include "tst_badinput_tillscreen.moc"

#include "Database.h"
#include "ScreenRegistry.h"
#include "ScreenContext.h"
#include "ScreenTestHelpers.h"
#include "Sql.h"
#include "TestDatabases.h"
#include "TillRepository.h"
#include "TillScreens.h"
#include "TillTestData.h"
#include "frmAyuda1.h"
#include "frmAyuda3.h"
#include "frmMonedero.h"
#include "frmPuntos.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

using namespace kavuro;
using namespace kavuro::test;

namespace {

const QString kTillCode = QStringLiteral("CAJA-PRUEBA-0001");

// A logged-in cashier on a till of this PC, over a fresh file database with
// one card: 120.00 points, 100.00 in the wallet, 500.00 of purchases.
struct TillDesk
{
    explicit TillDesk(const RulesSeed& rules = {}) : fx(Engine::Access)
    {
        setCompany(fx.main(), fx.dialect(), rules);
        addCard(fx.main(), fx.dialect(),
                {.points = Money::fromHundredths(12000),
                 .wallet = Money::fromHundredths(10000),
                 .purchases = Money::fromHundredths(50000)});
        TillRow till;
        till.CajaNombre = kTillCode;
        till.ImpresoraPos = QStringLiteral("Impresora que no existe");
        TillRepository(fx.database().ConfigConnection()).insert(till);
        context.CurrentUser = cashier();
        context.TillCode = kTillCode;
    }

    EngineFixture fx;
    ScreenContext context{fx.database(), fx.dialogs()};
};

QString balances(TillDesk& desk)
{
    const CardBalances b = balancesOf(desk.fx.main(), QStringLiteral("1001"));
    return b.points.toSqlString() + u' ' + b.wallet.toSqlString() + u' ' + b.purchases.toSqlString();
}

// The card reader: the number and Enter.
void readCard(QWidget* screen, const QString& number = QStringLiteral("1001"))
{
    auto* box = child<QLineEdit>(screen, QStringLiteral("txtCodigo"));
    box->setFocus();
    QTest::keyClicks(box, number);
    QTest::keyClick(box, Qt::Key_Return);
}

QStringList ticketLines(QWidget* screen)
{
    QStringList lines = child<QTextEdit>(screen, QStringLiteral("txtTicket"))->toPlainText().split(u'\n');
    for (QString& line : lines)
        line.remove(u'\r');
    return lines;
}

bool isNextField(QWidget* screen, const QString& name)
{
    return child(screen, name)->palette().color(QPalette::Base) == TillScreen::nextFieldColour();
}

void shoot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("KAVURO_TILL_SHOTS");
    if (folder.isEmpty())
        return;
    QTest::qWait(100);
    widget->grab().save(folder + u'/' + name + QStringLiteral(".png"));
}

} // namespace

// The points and wallet tills driven as a card reader and a cashier drive them.
class tst_tillscreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pointsAwardWithEnter();
    void pointsRedemptionWithDownArrow();
    void pointsRefusals();
    void lookupRefusalsAtTheScreen();
    void walletLoadAndPayment();
    void walletRefusals();
    void helpPanels();
    void escapeCloses();
    void registeredWithTheMainWindow();
};

void tst_tillscreens::pointsAwardWithEnter()
{
    TillDesk desk;
    frmPuntos screen(desk.context);
    showActive(&screen);
    QCOMPARE(desk.fx.dialogs().messageTexts(), QStringList());
    QCOMPARE(text(&screen, "txtEstatus"), QStringLiteral("Scan Card"));
    QVERIFY(isNextField(&screen, "txtCodigo"));

    readCard(&screen);
    QCOMPARE(text(&screen, "lblCardName"), QStringLiteral("Lupita Ramírez"));
    QCOMPARE(text(&screen, "txtEstatus"), QStringLiteral("Activa"));
    QCOMPARE(text(&screen, "lblNewA"), QStringLiteral("120.00"));
    QCOMPARE(text(&screen, "txtValue"), QStringLiteral("500.00"));
    QVERIFY(isNextField(&screen, "txtCompra"));
    QCOMPARE(QApplication::focusWidget(), child(&screen, "txtCompra"));

    type(&screen, "txtCompra", "12.34");
    QCOMPARE(text(&screen, "txtAdd"), QStringLiteral("0.617"));
    QVERIFY(child<QLineEdit>(&screen, "txtAdd")->isReadOnly());
    type(&screen, "txtRecibo", "Ticket 'A-7'");
    type(&screen, "txtCompra", "", Qt::Key_Return);

    QCOMPARE(desk.fx.dialogs().messageTexts(), QStringList());
    QCOMPARE(transCount(desk.fx.main()), qint64(1));
    const qint64 id = text(&screen, "lblReciboNum").toLongLong();
    const QVariantMap row = transRow(desk.fx.main(), id);
    QCOMPARE(Money::fromVariant(row.value("point")).toSqlString(), QStringLiteral("0.62"));
    QCOMPARE(row.value("posreceiptnum").toString(), QStringLiteral("Ticket 'A-7'"));
    const QStringList lines = ticketLines(&screen);
    QCOMPARE(lines.mid(7, 10), (QStringList{QString(48, u'-'), "Puntos de Lealtad:", QString(48, u'-'),
                                            "Cliente Nombre:Lupita Ramírez", "Tarjeta Num.:1001",
                                            QString(48, u'-'), "Saldo Anterior:$120.00", "Total:$0.62",
                                            "Nuevo Saldo:$120.62", QString(49, u'-')}));
    QCOMPARE(lines.at(19), QStringLiteral("Recibo Num.:%1").arg(id));
    QCOMPARE(child<QTextEdit>(&screen, "txtTicket")->alignment(), Qt::AlignHCenter);

    // Back to waiting for a card, with the receipt still shown.
    QCOMPARE(text(&screen, "txtCodigo"), QString());
    QCOMPARE(text(&screen, "txtAdd"), QStringLiteral("0"));
    QCOMPARE(text(&screen, "lblCardName"), QString());
    QCOMPARE(text(&screen, "txtEstatus"), QStringLiteral("Scan Card"));
    QCOMPARE(QApplication::focusWidget(), child(&screen, "txtCodigo"));
    QVERIFY(!ticketLines(&screen).isEmpty());
}

void tst_tillscreens::pointsRedemptionWithDownArrow()
{
    TillDesk desk;
    frmPuntos screen(desk.context);
    showActive(&screen);
    readCard(&screen);
    type(&screen, "txtCompra", "0");
    QVERIFY(!child<QLineEdit>(&screen, "txtAdd")->isReadOnly());
    // Enter with a purchase of 0 does nothing.
    type(&screen, "txtCompra", "", Qt::Key_Return);
    QCOMPARE(transCount(desk.fx.main()), qint64(0));
    child<QLineEdit>(&screen, "txtAdd")->clear();
    type(&screen, "txtAdd", "50", Qt::Key_Down);

    QCOMPARE(desk.fx.dialogs().messageTexts(), QStringList());
    QCOMPARE(balancesOf(desk.fx.main(), "1001").points.toSqlString(), QStringLiteral("70.00"));
    const QStringList lines = ticketLines(&screen);
    QCOMPARE(lines.at(8), QStringLiteral("Redimir de Puntos:"));
    QCOMPARE(lines.at(9), QString(50, u'-'));
    QCOMPARE(lines.at(14), QStringLiteral("Total:$-50.00"));
    QCOMPARE(lines.at(15), QStringLiteral("Nuevo Saldo:$70.00"));
    QCOMPARE(lines.at(16), QString(50, u'-'));
}

void tst_tillscreens::pointsRefusals()
{
    TillDesk desk({.posRequire = 1});
    frmPuntos screen(desk.context);
    showActive(&screen);
    ScriptedDialogs& dialogs = desk.fx.dialogs();

    readCard(&screen);
    type(&screen, "txtCompra", "100");
    QTest::keyClick(child(&screen, "txtCompra"), Qt::Key_Down);
    QCOMPARE(dialogs.messageTexts(),
             QStringList{" Para Redimir Puntos el Campo Compra Por: debe tener un 0"});
    QCOMPARE(text(&screen, "txtCompra"), QStringLiteral("0"));

    dialogs.clear();
    child<QLineEdit>(&screen, "txtAdd")->clear();
    type(&screen, "txtAdd", "120.01", Qt::Key_Down);
    QCOMPARE(dialogs.messageTexts(),
             QStringList{" El Campo- Concepto o No. De Recibo - Es un Dato Requerido"});
    QCOMPARE(dialogs.messages.first().icon, MessageIcon::None);
    type(&screen, "txtRecibo", "Canje por Regalo");
    dialogs.clear();
    QTest::keyClick(child(&screen, "txtRecibo"), Qt::Key_Down);
    QCOMPARE(dialogs.messageTexts(), QStringList{" No tiene suficiente Puntos para hacer esta operacion"});
    QCOMPARE(text(&screen, "txtAdd"), QString());
    QCOMPARE(QApplication::focusWidget(), child(&screen, "txtAdd"));

    // The keypad stops at ten characters, locked box or not.
    for (int i = 0; i < 12; ++i)
        QTest::mouseClick(child<QPushButton>(&screen, QStringLiteral("cmdDigits_%1").arg(i % 11)),
                          Qt::LeftButton);
    QCOMPARE(text(&screen, "txtAdd"), QStringLiteral("1234567890"));
    QTest::mouseClick(child<QPushButton>(&screen, "cmdCe"), Qt::LeftButton);
    QCOMPARE(text(&screen, "txtAdd"), QString());
    QCOMPARE(transCount(desk.fx.main()), qint64(0));
}

void tst_tillscreens::lookupRefusalsAtTheScreen()
{
    TillDesk desk({.includeNip = 1});
    runSql(desk.fx.main(), QStringLiteral("INSERT INTO Card (CardSerial, FirstName, LastName, Active) VALUES "
                                          "('12-3', 'Pedro', 'Páramo', 1)"));
    frmPuntos screen(desk.context);
    showActive(&screen);
    ScriptedDialogs& dialogs = desk.fx.dialogs();
    QVERIFY(child(&screen, "txtNip")->isVisible());

    // With NIPs in use the NIP comes first.
    type(&screen, "txtCodigo", "1");
    QCOMPARE(dialogs.messageTexts(), QStringList{" Escriba su numero de Nip y velva a Intentar"});
    QCOMPARE(text(&screen, "txtCodigo"), QString());

    dialogs.clear();
    type(&screen, "txtNip", "0000");
    readCard(&screen);
    QCOMPARE(text(&screen, "lblCardName"), QStringLiteral("Lupita Ramírez")); // a card without NIP takes any

    // A refused card takes the shown one off the screen; the typed number stays.
    child<QLineEdit>(&screen, "txtCodigo")->clear();
    readCard(&screen, QStringLiteral("12'3"));
    QCOMPARE(dialogs.messageTexts(), QStringList{" Por favor revise esta tarjeta ya que esta Inactiva!!"});
    QCOMPARE(text(&screen, "lblCardName"), QString());
    QCOMPARE(text(&screen, "txtCodigo"), QStringLiteral("12'3"));
    type(&screen, "txtCompra", "200", Qt::Key_Return);
    QCOMPARE(transCount(desk.fx.main()), qint64(0));

    dialogs.clear();
    child<QLineEdit>(&screen, "txtCodigo")->clear();
    child<QLineEdit>(&screen, "txtCompra")->clear();
    readCard(&screen, QStringLiteral("999"));
    QCOMPARE(dialogs.messageTexts(), QStringList{"Esta Tarjeta no cuenta con registros"});
    QCOMPARE(text(&screen, "txtCodigo"), QString());
}

void tst_tillscreens::walletLoadAndPayment()
{
    TillDesk desk;
    frmMonedero screen(desk.context);
    showActive(&screen);
    readCard(&screen);
    QCOMPARE(text(&screen, "lblSaldoNew"), QStringLiteral("100.00"));
    QCOMPARE(text(&screen, "lblSaldoPuntos"), QStringLiteral("120.00"));
    QVERIFY(isNextField(&screen, "txtAdd"));
    type(&screen, "txtAdd", "100", Qt::Key_Return);
    QCOMPARE(desk.fx.dialogs().messageTexts(), QStringList());
    QStringList lines = ticketLines(&screen);
    QCOMPARE(lines.mid(7, 10), (QStringList{QString(63, u'-'), "Recarga de saldo:", QString(63, u'-'),
                                            "Cliente Nombre:Lupita Ramírez", "Tarjeta Num.:1001",
                                            QString(63, u'-'), "Saldo Anterior:$100.00", "Total:$100.00",
                                            "Nuevo Saldo:$200.00", QString(63, u'-')}));
    QCOMPARE(balances(desk), QStringLiteral("125.00 200.00 600.00"));

    readCard(&screen);
    type(&screen, "txtAdd", "30", Qt::Key_Down);
    lines = ticketLines(&screen);
    QCOMPARE(lines.at(8), QStringLiteral("Pago con:"));
    QCOMPARE(lines.at(13), QStringLiteral("Saldo Anterior:$200.00"));
    QCOMPARE(lines.at(14), QStringLiteral("Movimiento:$30.00"));
    QCOMPARE(lines.at(15), QStringLiteral("Nuevo Saldo:$170.00"));
    QCOMPARE(balances(desk), QStringLiteral("125.00 170.00 600.00"));
    QCOMPARE(text(&screen, "lblSaldoNew"), QString());
    QCOMPARE(QApplication::focusWidget(), child(&screen, "txtCodigo"));
}

void tst_tillscreens::walletRefusals()
{
    TillDesk desk({.posRequire = 1});
    frmMonedero screen(desk.context);
    showActive(&screen);
    ScriptedDialogs& dialogs = desk.fx.dialogs();
    type(&screen, "txtAdd", "5", Qt::Key_Return);
    QCOMPARE(dialogs.messageTexts(), QStringList{"Presente la tarjeta del cliente"});

    // Enter from the card reader would load an amount still in the box.
    dialogs.clear();
    child<QLineEdit>(&screen, "txtAdd")->clear();
    readCard(&screen);
    type(&screen, "txtAdd", "0.004", Qt::Key_Return);
    QCOMPARE(dialogs.messageTexts(), QStringList{"La Cantidad debe ser mayor a 0"});

    dialogs.clear();
    child<QLineEdit>(&screen, "txtAdd")->clear();
    type(&screen, "txtAdd", "10", Qt::Key_Return);
    QCOMPARE(dialogs.messageTexts(),
             QStringList{" El Campo- Concepto o No. De Recibo - Es un Dato Requerido"});
    QCOMPARE(QApplication::focusWidget(), child(&screen, "txtRecibo"));

    dialogs.clear();
    type(&screen, "txtRecibo", "F-1");
    child<QLineEdit>(&screen, "txtAdd")->clear();
    type(&screen, "txtAdd", "100.01", Qt::Key_Down);
    QCOMPARE(dialogs.messageTexts(), QStringList{" No tiene suficiente saldo para hacer esta operacion"});
    QCOMPARE(text(&screen, "txtAdd"), QString());

    // Letters never stay in the amount box.
    type(&screen, "txtAdd", "x");
    QCOMPARE(text(&screen, "txtAdd"), QString());
    QCOMPARE(transCount(desk.fx.main()), qint64(0));
}

void tst_tillscreens::helpPanels()
{
    TillDesk desk;
    frmPuntos screen(desk.context);
    showActive(&screen);
    readCard(&screen);
    shoot(&screen, QStringLiteral("frmPuntos-card"));

    QTest::mouseClick(child<QPushButton>(&screen, "cmHelp1"), Qt::LeftButton);
    QPointer<frmAyuda1> help1 = screen.findChild<frmAyuda1*>();
    QVERIFY(help1);
    shoot(help1, QStringLiteral("frmAyuda1"));
    type(help1, "txtSubtotal", "150");
    QTest::mouseClick(child<QPushButton>(help1, "cmdOkAgregar"), Qt::LeftButton);
    QTRY_VERIFY(!help1);
    QCOMPARE(text(&screen, "txtCompra"), QStringLiteral("150"));
    QCOMPARE(text(&screen, "txtAdd"), QStringLiteral("7.5"));

    QTest::mouseClick(child<QPushButton>(&screen, "cmdticketHelp"), Qt::LeftButton);
    QPointer<frmAyuda3> help3 = screen.findChild<frmAyuda3*>();
    QVERIFY(help3);
    QVERIFY(!child(help3, "lblOtorga")->isVisible() && !child(help3, "lblRedimir1")->isVisible());
    QTest::mouseClick(child<QPushButton>(help3, "cmdRedimir"), Qt::LeftButton);
    QVERIFY(child(help3, "lblRedimir1")->isVisible() && child(help3, "lblRedimir2")->isVisible());
    QVERIFY(!child(help3, "lblOtorga")->isVisible());
    shoot(help3, QStringLiteral("frmAyuda3"));
    QTest::mouseClick(child<QPushButton>(help3, "cmdOk"), Qt::LeftButton);
    QTRY_VERIFY(!help3);
    QVERIFY(isNextField(&screen, "txtRecibo"));

    type(&screen, "txtCompra", "", Qt::Key_Return);
    shoot(&screen, QStringLiteral("frmPuntos-receipt"));

    frmMonedero wallet(desk.context);
    showActive(&wallet);
    readCard(&wallet);
    type(&wallet, "txtAdd", "30", Qt::Key_Down);
    readCard(&wallet);
    shoot(&wallet, QStringLiteral("frmMonedero-card-receipt"));
}

void tst_tillscreens::escapeCloses()
{
    TillDesk desk;
    QPointer<frmMonedero> screen = new frmMonedero(desk.context);
    showActive(screen);
    QTest::keyClick(child(screen, "txtCodigo"), Qt::Key_Escape);
    QTRY_VERIFY(!screen);
}

void tst_tillscreens::registeredWithTheMainWindow()
{
    TillDesk desk;
    ScreenRegistry registry;
    registerTillScreens(registry);
    for (const auto& [key, name] : {std::pair{"PUNTOS", "frmPuntos"}, std::pair{"DEBITO", "frmMonedero"}}) {
        const ScreenEntry* entry = registry.find(QLatin1String(key));
        QVERIFY(entry);
        QCOMPARE(entry->kind, ScreenKind::Window);
        std::unique_ptr<QWidget> screen(entry->create(desk.context, {}, nullptr));
        QCOMPARE(screen->objectName(), QLatin1String(name));
    }
}

QTEST_MAIN(tst_tillscreens)
#include "tst_screens.moc"

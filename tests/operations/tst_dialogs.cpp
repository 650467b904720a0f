#include "Database.h"
#include "OperationDialogs.h"
#include "PasswordHash.h"
#include "ScreenContext.h"
#include "ScreenTestHelpers.h"
#include "Sql.h"
#include "TestDatabases.h"
#include "TillRepository.h"
#include "TillTestData.h"
#include "TransKind.h"
#include "frmMonedero.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace kavuro;
using namespace kavuro::test;

namespace {

using Filler = std::function<void(QDialog*)>;

// Fills the dialogs that open next, one filler each, then presses a button.
void whenModal(QList<Filler> fillers)
{
    if (fillers.isEmpty())
        return;
    QTimer::singleShot(20, [fillers]() mutable {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            whenModal(fillers); // not shown yet
            return;
        }
        const Filler fill = fillers.takeFirst();
        whenModal(fillers);
        fill(dialog);
    });
}

Filler fill(QMap<QString, QString> boxes, const char* button = "cmdAceptar")
{
    return [boxes, button](QDialog* dialog) {
        for (auto b = boxes.cbegin(); b != boxes.cend(); ++b) {
            auto* box = dialog->findChild<QLineEdit*>(b.key());
            QVERIFY2(box, qPrintable(b.key()));
            box->setText(b.value());
        }
        QTest::mouseClick(dialog->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
    };
}

Filler cancel()
{
    return fill({}, "cmdCancelar");
}

const QString kWrongApprover =
    QStringLiteral("Usuario o contraseña incorrectos, o el usuario no es Administrador ni Gerente.");

// A manager logged in on a file database with one card: 100.00 in the
// wallet, 120.00 points; the administrator's password is "secreto".
struct Desk
{
    Desk() : fx(Engine::Access)
    {
        setCompany(fx.main(), fx.dialect(), {});
        addCard(fx.main(), fx.dialect(),
                {.points = Money::fromHundredths(12000), .wallet = Money::fromHundredths(10000)});
        runSql(fx.main(), QStringLiteral("UPDATE Operator SET Password = :p WHERE ID = 1"),
               {{QStringLiteral("p"), password::hash(QStringLiteral("secreto"))}});
        context.CurrentUser = cashier();
        context.CurrentUser.Role = QStringLiteral("Manager");
    }
    Money wallet() const { return balancesOf(fx.main(), QStringLiteral("1001")).wallet; }

    EngineFixture fx;
    ScreenContext context{fx.database(), fx.dialogs()};
};

} // namespace

// The operation dialogs and the till's approval, driven as a user would,
// with the message boxes scripted.
class tst_operationdialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tillAsksForApprover_data();
    void tillAsksForApprover();
    void voidDialog();
    void adjustmentDialog();
    void replacementDialog();
};

void tst_operationdialogs::tillAsksForApprover_data()
{
    QTest::addColumn<QList<Filler>>("approver");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("stored");
    QTest::newRow("approved") << QList<Filler>{fill({{"txtUsuario", "admin"}, {"txtPassword", "secreto"}})}
                              << QStringList() << true;
    QTest::newRow("wrong, then right") << QList<Filler>{fill({{"txtUsuario", "admin"}, {"txtPassword", "x"}}),
                                                        fill({{"txtPassword", "secreto"}})}
                                       << QStringList{kWrongApprover} << true;
    QTest::newRow("cashier cannot approve")
        << QList<Filler>{fill({{"txtUsuario", "cajero"}, {"txtPassword", "caja"}}), cancel()}
        << QStringList{kWrongApprover, "La operación no se autorizó. No se guardó nada."} << false;
}

void tst_operationdialogs::tillAsksForApprover()
{
    QFETCH(QList<Filler>, approver);
    QFETCH(QStringList, messages);
    QFETCH(bool, stored);
    Desk desk;
    TillRow till;
    till.CajaNombre = QStringLiteral("CAJA-1");
    TillRepository(desk.fx.database().ConfigConnection()).insert(till);
    desk.context.TillCode = till.CajaNombre;
    // A cashier who may load up to 50.00 alone.
    const qint64 id = insertReturningKey(
        desk.fx.main(),
        QStringLiteral(
            "INSERT INTO Operator (OperatorNum, Password, Type, FirstName, LastName, Active, MaxPoint, "
            "MaxValue) VALUES ('cajero', :p, 'Cashier', 'Ana', 'Caja', 1, 0, 50) RETURNING ID"),
        {{QStringLiteral("p"), password::hash(QStringLiteral("caja"))}});
    desk.context.CurrentUser.UserId = int(id);
    desk.context.CurrentUser.Role = QStringLiteral("Cashier");
    frmMonedero screen(desk.context);
    showActive(&screen);
    auto* code = child<QLineEdit>(&screen, QStringLiteral("txtCodigo"));
    code->setFocus();
    QTest::keyClicks(code, QStringLiteral("1001"));
    QTest::keyClick(code, Qt::Key_Return);
    whenModal(approver);
    type(&screen, QStringLiteral("txtAdd"), QStringLiteral("50.01"), Qt::Key_Return);
    QCOMPARE(desk.fx.dialogs().messageTexts(), messages);
    QCOMPARE(desk.wallet(), Money::fromHundredths(stored ? 15001 : 10000));
    QCOMPARE(transCount(desk.fx.main()), stored ? 1 : 0);
    if (stored)
        QCOMPARE(scalar(desk.fx.main(), QStringLiteral("SELECT Approver FROM TransTab")).toString(),
                 QStringLiteral("Administrador"));
}

void tst_operationdialogs::voidDialog()
{
    Desk desk;
    const OperationOutcome adjusted =
        OperationsService(desk.fx.main(), desk.fx.dialect(), desk.context.CurrentUser)
            .adjust(QStringLiteral("1001"), Money::fromHundredths(2500), {}, QStringLiteral("x"));
    // An empty reason keeps the dialog open; then the void is stored.
    whenModal({fill({}), fill({{"txtMotivo", "Error de captura"}})});
    const OfferOutcome first = offerVoid(desk.context, adjusted.TransID);
    QVERIFY(first.stored());
    QCOMPARE(desk.wallet(), Money::fromHundredths(10000));
    QCOMPARE(desk.fx.dialogs().messageTexts(),
             (QStringList{"Escriba el motivo. Es un dato requerido.",
                          QStringLiteral("Operación anulada. Folio %1.").arg(first.result.TransID)}));
    desk.fx.dialogs().messages.clear();
    whenModal({fill({{"txtMotivo", "otra vez"}})});
    QCOMPARE(offerVoid(desk.context, adjusted.TransID).status, OfferOutcome::Status::Refused);
    QCOMPARE(desk.fx.dialogs().messageTexts(),
             QStringList{QStringLiteral("La operación %1 ya fue anulada.").arg(adjusted.TransID)});
    // A cashier gets no dialog at all.
    desk.fx.dialogs().messages.clear();
    desk.context.CurrentUser.Role = QStringLiteral("Cashier");
    QCOMPARE(offerVoid(desk.context, adjusted.TransID).status, OfferOutcome::Status::Refused);
    QCOMPARE(desk.fx.dialogs().messageTexts(),
             QStringList{"Solo un Administrador o un Gerente puede hacer esta operación."});
}

void tst_operationdialogs::adjustmentDialog()
{
    Desk desk;
    whenModal({fill({{"txtMonedero", "abc"}, {"txtMotivo", "x"}}),
               fill({{"txtMonedero", "-10.50"}, {"txtPuntos", "5"}, {"txtMotivo", "Cobro doble"}})});
    const OfferOutcome outcome = offerAdjustment(desk.context, QStringLiteral("1001"));
    QVERIFY(outcome.stored());
    QCOMPARE(
        desk.fx.dialogs().messageTexts().first(),
        QStringLiteral("Escriba una cantidad válida (con signo - para restar y dos decimales como máximo)."));
    const CardBalances after = balancesOf(desk.fx.main(), QStringLiteral("1001"));
    QCOMPARE(after.wallet, Money::fromHundredths(8950));
    QCOMPARE(after.points, Money::fromHundredths(12500));
    whenModal({cancel()});
    QCOMPARE(offerAdjustment(desk.context, QStringLiteral("1001")).status, OfferOutcome::Status::Cancelled);
    QCOMPARE(transCount(desk.fx.main()), 1);
}

void tst_operationdialogs::replacementDialog()
{
    Desk desk;
    whenModal({fill({{"txtNueva", "1001"}, {"txtMotivo", "Robada"}})});
    QCOMPARE(offerReplacement(desk.context, QStringLiteral("1001")).status, OfferOutcome::Status::Refused);
    QCOMPARE(desk.fx.dialogs().messageTexts(), QStringList{"La tarjeta nueva debe tener otro número."});
    whenModal({fill({{"txtNueva", "2002"}, {"txtMotivo", "Robada"}})});
    QVERIFY(offerReplacement(desk.context, QStringLiteral("1001")).stored());
    QCOMPARE(balancesOf(desk.fx.main(), QStringLiteral("2002")).wallet, Money::fromHundredths(10000));
    QCOMPARE(desk.wallet(), Money());
}

QTEST_MAIN(tst_operationdialogs)
#include "tst_dialogs.moc"

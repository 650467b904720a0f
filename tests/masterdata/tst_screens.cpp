/*
 * Exercises the company, user and branch master data screens through the main window as a user
 * would. Each test builds a ShellFixture, registers the screens and opens one by its navigation
 * bar item key. It then fills widgets and clicks buttons found by object name, and checks the
 * recorded messages, the child screens still open and what the repositories read back. Answers to
 * message boxes are queued on the fixture's dialogs before the click that raises them. Renaming a
 * widget, button or action in a screen therefore breaks these tests.
 */
#include "BranchRepository.h"
#include "CompanyRepository.h"
#include "MDIForm1.h"
#include "MasterDataScreens.h"
#include "NavigationBar.h"
#include "OperatorRepository.h"
#include "ScreenTestHelpers.h"
#include "Seed.h"
#include "ShellFixture.h"
#include "Sql.h"
#include "frmSucursalesAlta.h"
#include "frmUsuariosAlta.h"
#include "frmUsuariosLista.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// Runs pending events first, so screens opened or closed by the last action are reflected, then
// lists the class names of the open screens with their namespace, as "kavuro::frmUsuariosAlta".
QStringList childNames(const MDIForm1& window)
{
    QCoreApplication::processEvents();
    QStringList names;
    for (QWidget* screen : window.childScreens())
        names << screen->metaObject()->className();
    return names;
}

void click(QWidget* screen, const QString& button)
{
    // Clicks through QTest so the button's clicked signal fires as it would from the mouse;
    // child<> finds the button by object name.
    QTest::mouseClick(child<QPushButton>(screen, button), Qt::LeftButton);
}

void trigger(MDIForm1& window, const QString& action)
{
    // Triggers a main window action found by object name, such as "cmdAdd", "CMDEDIT" or
    // "cmddelete".
    window.findChild<QAction*>(action)->trigger();
}

// Null unless exactly one screen is open, so each use also checks that no second screen stayed
// behind.
QWidget* onlyChild(const MDIForm1& window)
{
    const QList<QWidget*> screens = window.childScreens();
    return screens.size() == 1 ? screens.first() : nullptr;
}

} // namespace

class MasterDataScreensTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Choosing "points only" removes "Monedero" and the new name is in the
    // caption as soon as the save's message is answered.
    void companySaveRebuildsTheMainWindow()
    {
        ShellFixture shell;
        registerMasterDataScreens(shell.registry());
        shell.becomeUser(QStringLiteral("Company"));
        MDIForm1 window(shell.context(), shell.registry(), {});
        window.show();
        // Before the save, the wallet programme shows the "DEBITO" item under "MONEDEROS".
        QVERIFY(window.navigationBar()->itemKeys("MONEDEROS").contains("DEBITO"));
        window.vbalExplorerBarCtl1_ItemClick(QStringLiteral("FORMA"));
        QWidget* screen = onlyChild(window);
        QVERIFY(screen);
        box(screen, "txtEmpresa")->setText(QStringLiteral("Café Ñandú"));
        box(screen, "txtRFC")->setText(QStringLiteral("CAÑ900101AB1"));
        // A percentage written in words is refused by the first save.
        box(screen, "txtPuntos")->setText(QStringLiteral("doce"));
        child<QRadioButton>(screen, "OpPuntos")->setChecked(true);
        click(screen, "cmdSave");
        QCOMPARE(
            shell.dialogs().messageTexts().last(),
            QStringLiteral("El porcentaje de puntos debe ser un número entre 0 y 100, con dos decimales como "
                           "máximo (por ejemplo 5 o 5,5)."));
        // The refused save leaves the navigation bar untouched.
        QVERIFY(window.navigationBar()->itemKeys("MONEDEROS").contains("DEBITO"));
        // 5,5 is stored as 550 hundredths, which the last checks confirm.
        box(screen, "txtPuntos")->setText(QStringLiteral("5,5"));
        // The amount above which the tills ask the cashier to confirm: a
        // default no sale meets by accident, changed here.
        QCOMPARE(box(screen, "txtConfirmar")->text(), QStringLiteral("10000") + QLocale().decimalPoint() + "00");
        // A thousands separator is refused even with a comma as decimal point.
        box(screen, "txtConfirmar")->setText(QStringLiteral("1.500,00"));
        click(screen, "cmdSave");
        QCOMPARE(shell.dialogs().messageTexts().last(),
                 QStringLiteral("La cantidad que se confirma en caja debe ser un número mayor a 0, sin separador de "
                                "miles y con dos decimales como máximo (por ejemplo 10000 o 10000,00)."));
        // 2500,5 means 2500.50, stored as 250050 hundredths.
        box(screen, "txtConfirmar")->setText(QStringLiteral("2500,5"));
        click(screen, "cmdSave");
        QCOMPARE(shell.dialogs().messageTexts().last(),
                 QStringLiteral("Los cambios en el registro an sido guardados exitosamente."));
        // Points only: the wallet item is gone and the bar is rebuilt with the points items.
        QCOMPARE(window.navigationBar()->itemKeys("MONEDEROS"), (QStringList{"PUNTOS", "REGISTROS"}));
        QCOMPARE(window.windowTitle(), QStringLiteral("Kavuro vr. 1.0 - Café Ñandú"));
        // The rebuild also closes the company screen, leaving no child screen open.
        QVERIFY(childNames(window).isEmpty());
        QCOMPARE(CompanyRepository(shell.main()).company()->PointAddPer.hundredths(), 550);
        QCOMPARE(CompanyRepository(shell.main()).tillConfirmAmount().hundredths(), 250050);
    }

    // Turning the points' expiry on asks first: the points the cards hold
    // are dated from today. Changing the months later asks nothing.
    void companyTurnsPointExpiryOn()
    {
        ShellFixture shell;
        registerMasterDataScreens(shell.registry());
        shell.becomeUser(QStringLiteral("Admin"));
        // The card holds cents(12000) in points, the lot whose expiry date the save sets.
        addCard(shell.main(), shell.dialect(), {.points = cents(12000)});
        MDIForm1 window(shell.context(), shell.registry(), {});
        window.show();
        window.vbalExplorerBarCtl1_ItemClick(QStringLiteral("FORMA"));
        QWidget* screen = onlyChild(window);
        QVERIFY(screen);
        box(screen, "txtEmpresa")->setText(QStringLiteral("Café Ñandú"));
        box(screen, "txtRFC")->setText(QStringLiteral("CAÑ900101AB1"));
        auto* months = child<QSpinBox>(screen, "txtVencePuntos");
        // Expiry off shows as 0 months.
        QCOMPARE(months->value(), 0);
        months->setValue(6);
        // This No answers the question raised by the next save, so that save stores nothing.
        shell.dialogs().answers.enqueue(DialogAnswer::No);
        click(screen, "cmdSave");
        QCOMPARE(shell.dialogs().messageTexts().last(),
                 QStringLiteral("Los puntos vencerán 6 meses después de darse. Los puntos que las tarjetas ya "
                                "tienen se tomarán como dados hoy: vencerán el 05/06/2027. Los puntos dados sin "
                                "vencimiento no cambian. ¿Desea guardar?"));
        QCOMPARE(CompanyRepository(shell.main()).pointExpiryRule().months, 0);
        shell.dialogs().answers.enqueue(DialogAnswer::Yes);
        click(screen, "cmdSave");
        QCOMPARE(shell.dialogs().messageTexts().last(),
                 QStringLiteral("Los cambios en el registro an sido guardados exitosamente."));
        QCOMPARE(CompanyRepository(shell.main()).pointExpiryRule().months, 6);
        // The existing lot now expires on the date quoted in the question, 05/06/2027 written day
        // first.
        QCOMPARE(scalar(shell.main(), QStringLiteral("SELECT ExpiresOn FROM PointLot")).toString(),
                 QStringLiteral("2027-06-05"));

        // Reopening the company screen reads the stored 6 months back.
        window.vbalExplorerBarCtl1_ItemClick(QStringLiteral("FORMA"));
        screen = onlyChild(window);
        QCOMPARE(child<QSpinBox>(screen, "txtVencePuntos")->value(), 6);
        child<QSpinBox>(screen, "txtVencePuntos")->setValue(12);
        const qsizetype asked = shell.dialogs().messages.size();
        click(screen, "cmdSave");
        QCOMPARE(shell.dialogs().messages.size(), asked + 1); // only "guardados"
        QCOMPARE(CompanyRepository(shell.main()).pointExpiryRule().months, 12);
        // Going from 6 to 12 months leaves the existing lot's date as it was.
        QCOMPARE(scalar(shell.main(), QStringLiteral("SELECT ExpiresOn FROM PointLot")).toString(),
                 QStringLiteral("2027-06-05"));
    }

    void companyRequiredFields()
    {
        ShellFixture shell;
        // The whole test is the private helper below.
        frmEmpresaFixture(shell);
    }

    // Agregar on the list, save with the dialog's answers, back to the list:
    // never two child screens.
    void userFlows()
    {
        ShellFixture shell;
        registerMasterDataScreens(shell.registry());
        // A branch for the user's Sucursal box to pick; index 0 in the loop selects it.
        BranchRepository(shell.main()).insert({std::nullopt, QStringLiteral("Mérida"), {}, {}, {}});
        MDIForm1 window(shell.context(), shell.registry(), {});
        window.show();
        window.vbalExplorerBarCtl1_ItemClick(QStringLiteral("ALTAUSERS"));
        auto* list = qobject_cast<frmUsuariosLista*>(onlyChild(window));
        QVERIFY(list);
        // The seeded administrator is the first row, and column 2 shows its role under the Spanish
        // name.
        QCOMPARE(list->model().rowAt(0).OperatorNum, QStringLiteral("admin"));
        QCOMPARE(list->model().data(list->model().index(0, 2), Qt::DisplayRole).toString(),
                 QStringLiteral("Admin"));
        // The administrator cannot be deleted.
        list->list()->selectRow(0);
        trigger(window, "cmddelete");
        QCOMPARE(shell.dialogs().messages.last().text,
                 QStringLiteral(" El Administrador del sistema no puede ser eliminado!!"));

        trigger(window, "cmdAdd");
        auto* entry = qobject_cast<frmUsuariosAlta*>(onlyChild(window));
        QVERIFY(entry);
        QCOMPARE(childNames(window), QStringList{"kavuro::frmUsuariosAlta"});
        box(entry, "txtUser")->setText(QStringLiteral("0042"));
        box(entry, "txtPassword")->setText(QStringLiteral("clave1"));
        click(entry, "cmdSave");
        // Mismatched passwords are reported before any required field.
        QCOMPARE(shell.dialogs().messages.last().text,
                 QStringLiteral("Por favor verifique que la contraseñas sean iguales"));
        QCOMPARE(shell.dialogs().messages.last().title, QStringLiteral("Cobrava"));
        box(entry, "txtPassword2")->setText(QStringLiteral("clave1"));
        // Each save reports only the first missing field, in this order; the loop then fills that
        // field and saves again.
        const QStringList required{
            "El campo Nombre es un dato necesario", "El campo Apellido es un dato necesario",
            "El campo CajaNum es un dato necesario", "El campo Tipo es un dato necesario",
            "El campo Sucursal es un dato necesario"};
        const QStringList boxes{"txtName", "txtLastName", "txtCajaNum"};
        for (int i = 0; i < required.size(); ++i) {
            click(entry, "cmdSave");
            QCOMPARE(shell.dialogs().messages.last().text, required[i]);
            if (i < boxes.size())
                box(entry, boxes[i])->setText(i == 0 ? QStringLiteral("Begoña") : QStringLiteral("Ibáñez"));
            else if (i == 3)
                child<QComboBox>(entry, "cboType")->setCurrentText(QStringLiteral("Cajero"));
            else
                child<QComboBox>(entry, "cboSucursal")->setCurrentIndex(0);
        }
        // No to "add another" goes back to the list instead of a blank entry.
        shell.dialogs().answers.enqueue(DialogAnswer::No);
        click(entry, "cmdSave");
        // The last two messages: the success notice and the question answered above.
        QCOMPARE(shell.dialogs().messageTexts().mid(shell.dialogs().messages.size() - 2),
                 (QStringList{"La Usuario se agrego con exito", "Desea agregar un nuevo Registro?"}));
        QCOMPARE(childNames(window), QStringList{"kavuro::frmUsuariosLista"});
        const auto saved = OperatorRepository(shell.main()).findByName(QStringLiteral("0042"));
        QCOMPARE(saved.size(), 1);
        // The role is stored in English and the branch by name in RetailerNum.
        QCOMPARE(saved.first().Type, QStringLiteral("Cashier"));
        QCOMPARE(saved.first().RetailerNum, QStringLiteral("Mérida"));

        // Editar opens the user alone; the bar's next screen replaces it
        // without the list coming back.
        list = qobject_cast<frmUsuariosLista*>(onlyChild(window));
        // Row 1 is the user just added, after the administrator in row 0.
        list->list()->selectRow(1);
        trigger(window, "CMDEDIT");
        entry = qobject_cast<frmUsuariosAlta*>(onlyChild(window));
        QVERIFY(entry && entry->editMode());
        // Edit mode shows the stored "Cashier" as "Cajero".
        QCOMPARE(child<QComboBox>(entry, "cboType")->currentText(), QStringLiteral("Cajero"));
        // A bar item chosen while editing opens its own screen in place of the entry.
        window.vbalExplorerBarCtl1_ItemClick(QStringLiteral("SUCURSALES"));
        QCOMPARE(childNames(window), QStringList{"kavuro::frmSucursalesLista"});
    }

    void branchFlows()
    {
        ShellFixture shell;
        registerMasterDataScreens(shell.registry());
        MDIForm1 window(shell.context(), shell.registry(), {});
        window.show();
        window.vbalExplorerBarCtl1_ItemClick(QStringLiteral("SUCURSALES"));
        trigger(window, "cmdAdd");
        auto* entry = qobject_cast<frmSucursalesAlta*>(onlyChild(window));
        QVERIFY(entry);
        // An empty save reports the branch name first.
        click(entry, "cmdSave");
        QCOMPARE(shell.dialogs().messages.last().text,
                 QStringLiteral("El campo Sucursal Nombre es un dato necesario"));
        box(entry, "txtSucursal")->setText(QStringLiteral("Querétaro"));
        box(entry, "txtContactoSuc")->setText(QStringLiteral("Ramón Núñez"));
        box(entry, "txtTelSucursal")->setText(QStringLiteral("442 555 0101"));
        click(entry, "cmdSave");
        // With the contact and phone filled, the e-mail is the next required field.
        QCOMPARE(shell.dialogs().messages.last().text, QStringLiteral("El campo Email es un dato necesario"));
        box(entry, "txtEmail")->setText(QStringLiteral("qro@tienda.mx"));
        // Yes to "add another" keeps an entry screen open.
        shell.dialogs().answers.enqueue(DialogAnswer::Yes);
        click(entry, "cmdSave");
        QCOMPARE(childNames(window), QStringList{"kavuro::frmSucursalesAlta"});
        // No after the next save closes the entry, and no list comes back.
        shell.dialogs().answers.enqueue(DialogAnswer::No);
        click(entry, "cmdSave");
        QVERIFY(childNames(window).isEmpty());
        const QList<BranchRow> rows = BranchRepository(shell.main()).all();
        // Two branch rows are stored, and the last one holds the e-mail in its WebSite column.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[1].WebSite, QStringLiteral("qro@tienda.mx"));

        window.vbalExplorerBarCtl1_ItemClick(QStringLiteral("SUCURSALES"));
        auto* list = onlyChild(window);
        child<QTableView>(list, "ListView1")->selectRow(0);
        trigger(window, "cmddelete"); // branches are never deleted
        QCOMPARE(BranchRepository(shell.main()).all().size(), 2);
        // Edit opens the selected first row; the renamed branch reads back as the first row.
        trigger(window, "CMDEDIT");
        entry = qobject_cast<frmSucursalesAlta*>(onlyChild(window));
        QVERIFY(entry && entry->editMode());
        box(entry, "txtSucursal")->setText(QStringLiteral("Querétaro Centro"));
        click(entry, "cmdSave");
        QCOMPARE(shell.dialogs().messages.last().text,
                 QStringLiteral("Los Datos de la Sucursal se actualizaron con exito"));
        QCOMPARE(BranchRepository(shell.main()).all()[0].RetailerNum, QStringLiteral("Querétaro Centro"));
        // Cancel closes the entry without bringing the list back.
        click(entry, "cmdCancel");
        QVERIFY(childNames(window).isEmpty());
    }

private:
    // Both required boxes are cleared. The save stops with one warning, the seeded name "Mi
    // Empresa" stays and the company screen remains open.
    void frmEmpresaFixture(ShellFixture& shell)
    {
        registerMasterDataScreens(shell.registry());
        MDIForm1 window(shell.context(), shell.registry(), {});
        window.show();
        window.vbalExplorerBarCtl1_ItemClick(QStringLiteral("FORMA"));
        QWidget* screen = onlyChild(window);
        box(screen, "txtRFC")->clear();
        box(screen, "txtEmpresa")->clear();
        click(screen, "cmdSave");
        QCOMPARE(shell.dialogs().messages.last().text, QStringLiteral("Este campo es requerido."));
        QCOMPARE(shell.dialogs().messages.last().icon, MessageIcon::Warning);
        QCOMPARE(CompanyRepository(shell.main()).company()->CompanyName, QStringLiteral("Mi Empresa"));
        QCOMPARE(childNames(window).size(), 1);
    }
};

QTEST_MAIN(MasterDataScreensTest)
#include "tst_screens.moc"

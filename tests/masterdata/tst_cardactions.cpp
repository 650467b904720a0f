/*
 * Drives the card enrolment screen's adjustment and replacement buttons end to end against a
 * SQLite fixture. Desk seeds one card, sets the session role and opens the screen either on that
 * card or as a blank form. Each test queues the dialog answers with answerModals before the click
 * that raises the dialog. Results are checked three ways: the messages the dialog fake recorded,
 * the fields the screen shows afterwards and the rows in the database. fx.dialogs() is cleared
 * between actions so each comparison sees only the newest messages.
 */
#include "CardRepository.h"
#include "ScreenContext.h"
#include "ScreenKeys.h"
#include "ScreenTestHelpers.h"
#include "Sql.h"
#include "TestDatabases.h"
#include "TillTestData.h"
#include "frmClientesAlta.h"

#include <QComboBox>
#include <QPushButton>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// A card holder's card 1001 with 100.00 in the wallet and 120.00 points, and
// a manager at the desk.
struct Desk
{
    // Runs after fx and context are built from the member initialisers. 12000 and 10000 hundredths
    // give the 120.00 points and 100.00 wallet that the later checks start from.
    Desk()
    {
        addCard(fx.main(), fx.dialect(),
                {.firstName = QStringLiteral("Águeda"),
                 .lastName = QStringLiteral("Muñoz"),
                 .points = Money::fromHundredths(12000),
                 .wallet = Money::fromHundredths(10000)});
        // The seeded card's ID is looked up by serial and dereferenced, so the seed must have
        // given it serial 1001.
        id = *CardRepository(fx.main(), fx.dialect()).idOf(QStringLiteral("1001"));
        // Signs in as the cashier user with the Manager role. Tests that need another role call
        // setSessionUser again with the same user.
        setSessionUser(context, cashier(), QStringLiteral("Manager"));
    }
    // Opens the enrolment screen on an existing card when an ID is given, or as a blank new-card
    // form on nullopt. The caller owns the returned screen.
    std::unique_ptr<frmClientesAlta> open(std::optional<qint64> card)
    {
        ScreenArgs args;
        if (card)
            args.insert(screenkeys::idArg(), QString::number(*card));
        // The screen is adopted by a unique_ptr with no parent, so it is deleted when the test's
        // handle goes out of scope.
        auto screen = std::unique_ptr<frmClientesAlta>(
            static_cast<frmClientesAlta*>(createCardEnrolmentScreen(context, args, nullptr)));
        // Shown and activated so that isVisible() on its buttons reflects the screen's own
        // choices; a widget never shown reports false.
        showActive(screen.get());
        return screen;
    }
    // Reads the stored Active code of a card by serial. Both lookups are dereferenced, so the
    // serial must be on file.
    std::optional<int> activeOf(const QString& serial) const
    {
        return CardRepository(fx.main(), fx.dialect())
            .findById(*CardRepository(fx.main(), fx.dialect()).idOf(serial))
            ->Active;
    }

    // Declared before context, which is built from fx's database and dialogs; members initialise
    // in declaration order.
    EngineFixture fx{Engine::Sqlite};
    ScreenContext context{fx.database(), fx.dialogs()};
    qint64 id = 0;
};

void click(QWidget* screen, const QString& name)
{
    QTest::mouseClick(child<QPushButton>(screen, name), Qt::LeftButton);
}

} // namespace

// "Ajuste" and "Reponer tarjeta" on the enrolment screen, with the dialogs
// filled in as a manager would and the messages scripted.
class tst_cardactions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onlyOnAnIssuedCardForAManager_data();
    void onlyOnAnIssuedCardForAManager();
    void adjustmentRefreshesTheBalances();
    void replacementShowsTheNewCard();
    void staleFormKeepsWhatOthersWrote_data();
    void staleFormKeepsWhatOthersWrote();
};

// Only Admin and Manager on an opened card see both buttons. A cashier, or a manager on a blank
// form, sees neither.
void tst_cardactions::onlyOnAnIssuedCardForAManager_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("shown");
    QTest::newRow("administrator, issued card") << QStringLiteral("Admin") << true << true;
    QTest::newRow("manager, issued card") << QStringLiteral("Manager") << true << true;
    QTest::newRow("cashier, issued card") << QStringLiteral("Cashier") << true << false;
    QTest::newRow("manager, new card") << QStringLiteral("Manager") << false << false;
}

void tst_cardactions::onlyOnAnIssuedCardForAManager()
{
    QFETCH(QString, role);
    QFETCH(bool, edit);
    QFETCH(bool, shown);
    Desk desk;
    // Keeps the session user and swaps only the role for this row.
    setSessionUser(desk.context, desk.context.session().user, role);
    const auto screen = desk.open(edit ? std::optional(desk.id) : std::nullopt);
    QCOMPARE(screen->editMode(), edit);
    for (const QString& name : {QStringLiteral("cmdAjuste"), QStringLiteral("cmdReponer")})
        QCOMPARE(child<QPushButton>(screen.get(), name)->isVisible(), shown);
    // The replacement button's label is checked whatever its visibility; the & marks its shortcut
    // letter.
    QCOMPARE(child<QPushButton>(screen.get(), QStringLiteral("cmdReponer"))->text(),
             QStringLiteral("&Reponer tarjeta"));
}

void tst_cardactions::adjustmentRefreshesTheBalances()
{
    Desk desk;
    const auto screen = desk.open(desk.id);
    // An edit typed but not saved yet stays as typed.
    box(screen.get(), QStringLiteral("txtLastName"))->setText(QStringLiteral("Gómez"));
    // Wallet 100.00 − 10.50 = 89.50 and points 120.00 + 5 = 125.00, which the screen must show
    // after the click.
    answerModals({fillAndPress({{QStringLiteral("txtMonedero"), QStringLiteral("-10.50")},
                                {QStringLiteral("txtPuntos"), QStringLiteral("5")},
                                {QStringLiteral("txtMotivo"), QStringLiteral("Cobro doble")}})});
    click(screen.get(), QStringLiteral("cmdAjuste"));
    // The newest TransTab row is taken as the adjustment's record; its ID is quoted as the folio
    // in the success message.
    const qint64 row =
        scalar(desk.fx.main(), QStringLiteral("SELECT MAX(TransID) FROM TransTab")).toLongLong();
    QCOMPARE(desk.fx.dialogs().messageTexts(),
             QStringList{QStringLiteral("Ajuste guardado. Folio %1.").arg(row)});
    QCOMPARE(text(screen.get(), QStringLiteral("txtValue")), Money::fromHundredths(8950).format());
    QCOMPARE(text(screen.get(), QStringLiteral("txtPoints")), Money::fromHundredths(12500).format());
    QCOMPARE(text(screen.get(), QStringLiteral("txtLastName")), QStringLiteral("Gómez"));

    // More than the card holds: refused, the shown balances as they were.
    desk.fx.dialogs().clear();
    // Taking −100 from 89.50 would leave −10.50, so the whole adjustment is refused. The wallet
    // stays at 8950 hundredths both on screen and in the table.
    answerModals({fillAndPress({{QStringLiteral("txtMonedero"), QStringLiteral("-100")},
                                {QStringLiteral("txtMotivo"), QStringLiteral("Error")}})});
    click(screen.get(), QStringLiteral("cmdAjuste"));
    QCOMPARE(
        desk.fx.dialogs().messageTexts(),
        QStringList{QStringLiteral("No se puede: la tarjeta quedaría con saldo o puntos negativos (ya se "
                                   "usaron). No se guardó nada.")});
    QCOMPARE(text(screen.get(), QStringLiteral("txtValue")), Money::fromHundredths(8950).format());
    QCOMPARE(balancesOf(desk.fx.main(), QStringLiteral("1001")).wallet, Money::fromHundredths(8950));
}

void tst_cardactions::replacementShowsTheNewCard()
{
    Desk desk;
    const auto screen = desk.open(desk.id);
    answerModals({fillAndPress({{QStringLiteral("txtNueva"), QStringLiteral("2002")},
                                {QStringLiteral("txtMotivo"), QStringLiteral("Robada")}})});
    click(screen.get(), QStringLiteral("cmdReponer"));
    const qint64 row =
        scalar(desk.fx.main(), QStringLiteral("SELECT MAX(TransID) FROM TransTab")).toLongLong();
    QCOMPARE(desk.fx.dialogs().messageTexts(),
             QStringList{QStringLiteral("Tarjeta repuesta. Folio %1.").arg(row)});
    // The screen now holds the new card, with the holder and the balances.
    QVERIFY(screen->editMode());
    QCOMPARE(text(screen.get(), QStringLiteral("txtCode")), QStringLiteral("2002"));
    QCOMPARE(text(screen.get(), QStringLiteral("txtFirstName")), QStringLiteral("Águeda"));
    QCOMPARE(text(screen.get(), QStringLiteral("txtValue")), Money::fromHundredths(10000).format());
    QCOMPARE(text(screen.get(), QStringLiteral("txtPoints")), Money::fromHundredths(12000).format());
    // The new card is shown as Valida; it is stored as Active 0, as checked after the save.
    QCOMPARE(child<QComboBox>(screen.get(), QStringLiteral("cboStatus"))->currentText(),
             QStringLiteral("Valida"));
    // The replacement button stays visible because the screen is still in edit mode on an issued
    // card.
    QVERIFY(child<QPushButton>(screen.get(), QStringLiteral("cmdReponer"))->isVisible());

    // Saving the form saves the new card; the old one stays lost.
    box(screen.get(), QStringLiteral("txtEmail"))->setText(QStringLiteral("agueda@example.org"));
    desk.fx.dialogs().clear();
    click(screen.get(), QStringLiteral("cmdSave"));
    QCOMPARE(desk.fx.dialogs().messageTexts(),
             QStringList{QStringLiteral("Los Datos del Cliente se Actualizaron con exito")});
    // After the save the old card still holds 1, the code the replacement set, and the new card
    // holds 0.
    QCOMPARE(desk.activeOf(QStringLiteral("1001")), std::optional<int>(1));
    QCOMPARE(desk.activeOf(QStringLiteral("2002")), std::optional<int>(0));
}

void tst_cardactions::staleFormKeepsWhatOthersWrote_data()
{
    QTest::addColumn<QString>("chosenStatus");
    QTest::addColumn<int>("storedActive");
    QTest::newRow("state left as opened") << QString() << 1;
    // With no choice, the stale form leaves the 1 set by the replacement. Choosing Inactiva writes
    // 4 over it.
    QTest::newRow("state chosen on the form") << QStringLiteral("Inactiva") << 4;
}

// A form opened before a replacement and a till's visit, saved after them:
// the lost card stays lost and the visit stays, unless the state is chosen here.
void tst_cardactions::staleFormKeepsWhatOthersWrote()
{
    QFETCH(QString, chosenStatus);
    QFETCH(int, storedActive);
    Desk desk;
    // Opened first, so its fields hold the card as it was before the replacement and the visit.
    const auto stale = desk.open(desk.id);
    {
        // A second screen on the same card does the replacement and is destroyed at the end of
        // this block.
        const auto other = desk.open(desk.id);
        answerModals({fillAndPress({{QStringLiteral("txtNueva"), QStringLiteral("2002")},
                                    {QStringLiteral("txtMotivo"), QStringLiteral("Robada")}})});
        click(other.get(), QStringLiteral("cmdReponer"));
    }
    QCOMPARE(desk.activeOf(QStringLiteral("1001")), std::optional<int>(1));
    const QString visit = QStringLiteral("2031-05-06 17:45:00");
    // Writes a visit time as a till would, after the stale form has read the card.
    runSql(desk.fx.main(), QStringLiteral("UPDATE Card SET LastVisited = :v WHERE CardSerial = '1001'"),
           {{QStringLiteral("v"), visit}});

    box(stale.get(), QStringLiteral("txtEmail"))->setText(QStringLiteral("agueda@example.org"));
    if (!chosenStatus.isEmpty())
        child<QComboBox>(stale.get(), QStringLiteral("cboStatus"))->setCurrentText(chosenStatus);
    desk.fx.dialogs().clear();
    click(stale.get(), QStringLiteral("cmdSave"));
    QCOMPARE(desk.fx.dialogs().messageTexts(),
             QStringList{QStringLiteral("Los Datos del Cliente se Actualizaron con exito")});
    QCOMPARE(desk.activeOf(QStringLiteral("1001")), std::optional<int>(storedActive));
    const QSqlDatabase db = desk.fx.main();
    QCOMPARE(scalar(db, QStringLiteral("SELECT Email FROM Card WHERE CardSerial = '1001'")).toString(),
             QStringLiteral("agueda@example.org"));
    // The visit written after the stale form opened survives that form's save.
    QCOMPARE(scalar(db, QStringLiteral("SELECT LastVisited FROM Card WHERE CardSerial = '1001'")).toString(),
             visit);
}

// QTEST_MAIN builds a QApplication, which the widget screens need.
QTEST_MAIN(tst_cardactions)
#include "tst_cardactions.moc"

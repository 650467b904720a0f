/*
 * Checks the void dialog on a wallet load whose card was replaced afterwards. A load is stored on
 * card 1001, a manager replaces 1001 with 2002, and then the void is offered with a scripted
 * reason. The test expects exactly one message, naming both cards and the new folio, and expects
 * card 2002's wallet to end at zero, so the reversal landed on the replacement card.
 */
#include "Database.h"
#include "OperationDialogs.h"
#include "OperationsService.h"
#include "ScreenFixture.h"
#include "ScreenTestHelpers.h"
#include "TestDatabases.h"
#include "TillTestData.h"

#include <QTest>

using namespace kavuro;
using namespace kavuro::test;

// The void dialog, as the office meets it, for a row of a card replaced since.
class tst_voidreplaced : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void voidSaysWhichCardGotTheBalance();
};

void tst_voidreplaced::voidSaysWhichCardGotTheBalance()
{
    ScreenFixture fx;
    addCard(fx.main(), fx.dialect(), {});
    Till till(fx, TillKind::Wallet, {.pointAddPer = Money::fromHundredths(1000)});
    const TillResult loaded = till.service.load({till.card(), QStringLiteral("80"), QStringLiteral("R1")});
    QVERIFY(loaded.isStored());
    CurrentUserInfo manager = cashierAs(QStringLiteral("Manager"));
    // Sets the ID and name before logIn, so the session that replaces the card and offers the void
    // carries this manager rather than the default cashier.
    manager.UserId = 2;
    manager.FirstName = QStringLiteral("Gerardo");
    fx.logIn(manager);
    QVERIFY(OperationsService({fx.main(), fx.dialect()}, manager)
                .replaceCard(QStringLiteral("1001"), QStringLiteral("2002"), QStringLiteral("Perdida"))
                .stored);

    // Queued before offerVoid because the reason dialog is modal: the queued answer fills the
    // reason box and presses, so the call below does not wait on a person.
    answerModals({fillAndPress({{QStringLiteral("txtMotivo"), QStringLiteral("Cobro doble")}})});
    const OfferOutcome offer = offerVoid(fx.context(), loaded.stored.TransID);
    QVERIFY(offer.stored());
    QCOMPARE(
        fx.dialogs().messageTexts(),
        QStringList{QStringLiteral("Operación anulada. Folio %1.\nLa tarjeta 1001 fue repuesta: la anulación "
                                   "devolvió los saldos a la tarjeta 2002, que es la que ahora los tiene.")
                        .arg(offer.result.TransID)});
    // Zero means the 80 moved to 2002 on replacement and the void took it back from there.
    QCOMPARE(balancesOf(fx.main(), QStringLiteral("2002")).wallet, Money());
}

QTEST_MAIN(tst_voidreplaced)
#include "tst_voidreplaced.moc"

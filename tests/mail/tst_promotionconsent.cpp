// The promotion from the card holder list to a real SMTP server on
// 127.0.0.1, on both engines: only the holders who accepted it receive it,
// each with a way out naming their own token, and an address the server
// refuses for good is marked and skipped until it is changed.
#include "CardRecipientReader.h"
#include "CardService.h"
#include "HolderPrivacyService.h"
#include "MailRunRepository.h"
#include "MailPeer.h"
#include "MailScreens.h"
#include "ScreenFixture.h"
#include "ScreenKeys.h"
#include "ScreenTestHelpers.h"
#include "SecretStore.h"
#include "Seed.h"
#include "Sql.h"
#include "TestDatabases.h"

#include <QCheckBox>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// The From address of the run, and also the mailto target of the unsubscribe header checked below.
const QString kSender = QStringLiteral("promociones@tienda.example");

void seedHolders(ScreenFixture& fx)
{
    const auto card = [&](const char* serial, const char* name, const char* email, bool promotions) {
        addCard(fx.main(), fx.dialect(),
                {.serial = QString::fromLatin1(serial),
                 .firstName = QString::fromUtf8(name),
                 .lastName = QStringLiteral("Peña"),
                 .email = QString::fromLatin1(email),
                 .promotions = promotions});
    };
    // Cards 1 and 3 accepted promotions and have addresses. Card 2 declined, and card 4 accepted
    // but has no address, so only 1 and 3 should be listed.
    card("1", "Ana", "ana@example.org", true);
    card("2", "Bea", "bea@example.org", false);
    card("3", "Ciro", "ciro@example.org", true);
    card("4", "Dora", "", true);
}

// The valid list's recipients as "Enviar Emails" reads them.
QVariantList listedRecipients(ScreenFixture& fx)
{
    // Reads the valid list as of a fixed day. The reader works asynchronously and reports through
    // finished.
    CardRecipientReader reader(fx.context().data(), CardListFilter::of(CardList::Valid, QDate(2026, 6, 15)));
    QSignalSpy finished(&reader, &CardRecipientReader::finished);
    reader.start();
    // Returns an empty list on timeout, so the caller's comparison fails instead of the test
    // waiting on.
    if (!finished.wait(30000))
        return {};
    // The first argument of the first finished emission holds the recipient maps.
    return finished.first().first().toList();
}

QStringList addressesOf(const QVariantList& recipients)
{
    QStringList addresses;
    for (const QVariant& row : recipients)
        addresses << row.toMap().value(screenkeys::toArg()).toString();
    return addresses;
}

// Sends the promotion to the list's recipients; true once the run has ended.
bool runPromotion(ScreenFixture& fx, SecretStore& secrets, const MailPeer& peer, const QVariantList& recipients)
{
    frmEmailMasivo screen(fx.context(), secrets);
    box(&screen, "txtServer")->setText(QStringLiteral("127.0.0.1"));
    box(&screen, "txtFrom")->setText(kSender);
    box(&screen, "txtPort")->setText(QString::number(peer.smtpPort()));
    box(&screen, "txtUserName")->clear();
    child<QCheckBox>(&screen, "ckLogin")->setChecked(false);
    box(&screen, "txtSubject")->setText(QStringLiteral("Promoción de junio"));
    // Queued before mailTheList because the run asks for confirmation of the holder count before
    // sending.
    fx.dialogs().answers.enqueue(DialogAnswer::Yes); // the number of holders agreed
    QSignalSpy ended(&screen, &MailScreen::runEnded);
    screen.mailTheList(recipientsFromArgs({{screenkeys::recipientsArg(), recipients}}));
    // runEnded may already have fired inside mailTheList, so the count is checked before waiting.
    return ended.count() > 0 || ended.wait(60000);
}

QString tokenOf(ScreenFixture& fx, const char* serial)
{
    return scalar(fx.main(), QStringLiteral("SELECT UnsubscribeToken FROM Card WHERE CardSerial = :s"),
                  {{QStringLiteral("s"), QString::fromLatin1(serial)}})
        .toString();
}

} // namespace

class tst_promotionconsent : public QObject
{
    Q_OBJECT

private slots:
    // The engine rows make each test run once for every engine.
    void initTestCase_data() { addEngineRows(); }
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { QSettings(QStringLiteral("Kavuro"), QStringLiteral("Kavuro")).clear(); }
    void onlyHoldersWhoAcceptedReceiveItWithAWayOut();
    void aRefusedAddressIsSkippedUntilChanged();
    void aHolderWhoWithdrewLeavesAnUnfinishedRun();
};

void tst_promotionconsent::onlyHoldersWhoAcceptedReceiveItWithAWayOut()
{
    KAVURO_SCREEN_FIXTURE(fx);
    seedHolders(fx);
    const QVariantList recipients = listedRecipients(fx);
    // Card 2 (declined) and card 4 (no address) are left out.
    QCOMPARE(addressesOf(recipients), (QStringList{"ana@example.org", "ciro@example.org"}));

    MailPeer peer(QStringLiteral("plain"));
    QVERIFY2(peer.start(), qPrintable(peer.error()));
    SessionSecretStore secrets;
    QVERIFY(runPromotion(fx, secrets, peer, recipients));
    QVERIFY(peer.waitForMessages(2));
    QCOMPARE(peer.envelopeRecipients(), (QStringList{"ana@example.org", "ciro@example.org"}));
    // Messages arrive in list order: index 0 is card 1 and index 1 is card 3.
    const char* serials[] = {"1", "3"};
    for (int i = 0; i < 2; ++i) {
        const QString token = tokenOf(fx, serials[i]);
        QCOMPARE(token.size(), 32);
        const QJsonObject message = peer.message(i);
        // The List-Unsubscribe header is a mailto to the sender, whose subject is "Baja" followed
        // by the holder's own token, with %20 for the blank.
        QCOMPARE(message.value("list_unsubscribe").toString(),
                 QStringLiteral("<mailto:%1?subject=Baja%20%2>").arg(kSender, token));
        QVERIFY2(message.value("body").toString().contains(
                     QStringLiteral("Para no recibir más, responda a este correo con el asunto \"Baja %1\"")
                         .arg(token)),
                 qPrintable(message.value("body").toString()));
    }
    // Each holder has a distinct token.
    QVERIFY(tokenOf(fx, "1") != tokenOf(fx, "3"));
}

void tst_promotionconsent::aRefusedAddressIsSkippedUntilChanged()
{
    KAVURO_SCREEN_FIXTURE(fx);
    seedHolders(fx);
    // The peer refuses card 3's address, so only card 1's message is delivered.
    MailPeer peer(QStringLiteral("plain"), {"--refuse", "ciro@example.org"});
    QVERIFY2(peer.start(), qPrintable(peer.error()));
    SessionSecretStore secrets;
    QVERIFY(runPromotion(fx, secrets, peer, listedRecipients(fx)));
    QVERIFY(peer.waitForMessages(1));
    // A non-null EmailBounced marks an address the server refused.
    const auto bounced = [&](const char* serial) {
        return !scalar(fx.main(), QStringLiteral("SELECT EmailBounced FROM Card WHERE CardSerial = :s"),
                       {{QStringLiteral("s"), QString::fromLatin1(serial)}})
                    .isNull();
    };
    QVERIFY(bounced("3"));
    QVERIFY(!bounced("1"));
    // The refused address drops out of the list while it is unchanged.
    QCOMPARE(addressesOf(listedRecipients(fx)), QStringList{"ana@example.org"});

    // Another address for Ciro: he is tried again.
    const qint64 ciro = scalar(fx.main(), QStringLiteral("SELECT ID FROM Card WHERE CardSerial = '3'")).toLongLong();
    Card card = *CardRepository(fx.context().data()).findById(ciro);
    card.Email = QStringLiteral("ciro.nuevo@example.org");
    // Saving the card with a new address through CardService clears the bounce mark, and the
    // holder is listed again.
    QVERIFY(CardService(fx.context().data()).change(card, {}).saved());
    QVERIFY(!bounced("3"));
    QCOMPARE(addressesOf(listedRecipients(fx)), (QStringList{"ana@example.org", "ciro.nuevo@example.org"}));
}

// A run cut short and continued later never reaches a holder who withdrew in between.
void tst_promotionconsent::aHolderWhoWithdrewLeavesAnUnfinishedRun()
{
    KAVURO_SCREEN_FIXTURE(fx);
    seedHolders(fx);
    const QVariantList listed = listedRecipients(fx);
    QList<MailRunRecipientRow> rows;
    for (const MailRecipient& recipient : recipientsFromArgs({{screenkeys::recipientsArg(), listed}}))
        rows.append({.cardId = recipient.cardId, .name = recipient.displayName, .email = recipient.address});
    const MailRunRepository runs(fx.context().data());
    const qint64 run = runs.start(QDateTime(QDate(2026, 6, 15), QTime(9, 0)), QStringLiteral("Junio"), {}, {}, rows);
    // Card 1's holder withdraws consent five minutes after the run started.
    QVERIFY(HolderPrivacyService(fx.context().data(), {}, QDateTime(QDate(2026, 6, 15), QTime(9, 5)))
                .withdraw(*rows.first().cardId)
                .saved());
    // Only card 3 is left to send, carrying its current token. The run's total counts that one
    // holder.
    const QList<MailRunRecipientRow> left = runs.toSend(run);
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first().email, QStringLiteral("ciro@example.org"));
    QCOMPARE(left.first().token, tokenOf(fx, "3"));
    QCOMPARE(runs.summary(run)->total, 1);
}

QTEST_MAIN(tst_promotionconsent)
#include "tst_promotionconsent.moc"

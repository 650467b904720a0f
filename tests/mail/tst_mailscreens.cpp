// The mail screens against a real SMTP server on 127.0.0.1 (mailpeer.py):
// promotional runs, the failures a send can meet, the stored texts and
// password, and the statement e-mail from the card's transactions to the
// PDF that arrives.
#include "MailPeer.h"
#include "MailScreens.h"
#include "MailShots.h"
#include "ReadBack.h"
#include "ReportFixture.h"
#include "ScreenFixture.h"
#include "ScreenKeys.h"
#include "ScreenRegistry.h"
#include "ScreenTestHelpers.h"
#include "SecretStore.h"
#include "Sql.h"
#include "TestDatabases.h"
#include "frmEmailMovimientos.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLayout>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTreeWidget>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// Used both as the authenticating peer's password and as the text searched for in status lines,
// the settings file and the log.
const QString kPassword = QStringLiteral("Cl4ve-Del-Correo");

// Log lines of the run, to look for the password in them.
QStringList g_log;
// Installed as the message handler in initTestCase, it replaces the default output and collects
// every logged text, so the password checks see all of them.
void keepLog(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_log << text;
}

// The screen pointed at the test server, without login.
void pointAt(QWidget* screen, int port)
{
    box(screen, "txtServer")->setText(QStringLiteral("127.0.0.1"));
    box(screen, "txtFrom")->setText(QStringLiteral("promociones@tienda.example"));
    box(screen, "txtPort")->setText(QString::number(port));
    box(screen, "txtUserName")->clear();
    // The user name is cleared and login turned off, so the send carries no credentials.
    child<QCheckBox>(screen, "ckLogin")->setChecked(false);
}

// Presses "Enviar" and waits (bounded) until the send has ended.
bool sendAndWait(MailScreen* screen)
{
    // The spy exists before the click, so a sendEnded emitted during click() itself, as an early
    // validation failure would, is still counted. count() is checked first because wait() only
    // sees later emissions.
    QSignalSpy ended(screen, &MailScreen::sendEnded);
    child<QPushButton>(screen, "cmdSend")->click();
    return ended.count() > 0 || ended.wait(30000);
}

QStringList statusLines(const QWidget* screen)
{
    QStringList lines;
    const auto* list = child<QListWidget>(screen, "lstStatus");
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

QString settingsFileText()
{
    // Reads the raw settings file, so the password can be searched for in whatever form it might
    // have been written. Returns empty if the file cannot be opened.
    QFile file(QSettings(QStringLiteral("Kavuro"), QStringLiteral("Kavuro")).fileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class tst_mailscreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void promotionalRunSendsOncePerAddressInOrder_data();
    void promotionalRunSendsOncePerAddressInOrder();
    void aRunStopsBetweenRows();
    void failuresEndClearlyAndAreCounted_data();
    void failuresEndClearlyAndAreCounted();
    void storedTextsAreReadByAnotherScreen();
    void fitsAnOrdinaryScreenWithItsSettingsOpen();
    void passwordInTheCredentialStore();
    void statementArrivesAsAttachment_data();
    void statementArrivesAsAttachment();

private:
    // Created once in initTestCase and shared by most tests. statementArrivesAsAttachment builds
    // its own fixture for each engine.
    std::unique_ptr<ScreenFixture> m_fx;
    // Held by pointer because registerMailScreens keeps it; the same store is passed by reference
    // to screens built directly.
    std::shared_ptr<SecretStore> m_secrets = std::make_shared<SessionSecretStore>();
    ScreenRegistry m_registry;
};

void tst_mailscreens::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // Turns on every kavuro.* logging category, so debug output also reaches keepLog and the
    // password check has something to search.
    QLoggingCategory::setFilterRules(QStringLiteral("kavuro.*=true"));
    qInstallMessageHandler(keepLog);
    m_fx = std::make_unique<ScreenFixture>();
    QVERIFY(m_fx->ready());
    registerMailScreens(m_registry, m_secrets);
}

void tst_mailscreens::init()
{
    // Clears stored settings and recorded dialogs before each test, so texts, connection data and
    // queued answers from an earlier test do not carry over.
    QSettings(QStringLiteral("Kavuro"), QStringLiteral("Kavuro")).clear();
    m_fx->dialogs().clear();
}

void tst_mailscreens::promotionalRunSendsOncePerAddressInOrder_data()
{
    QTest::addColumn<bool>("listFiltered");
    QTest::newRow("the 170 rows the list passes") << true;
    QTest::newRow("200 rows, 30 without an address") << false;
}

// 200 holders, every 20th-22nd without an address: 170 messages, one per
// address, in list order; the run shows its place among the rows.
void tst_mailscreens::promotionalRunSendsOncePerAddressInOrder()
{
    QFETCH(bool, listFiltered);
    MailPeer peer(QStringLiteral("plain"));
    QVERIFY2(peer.start(), qPrintable(peer.error()));
    {
        // Prepared and tried once: the connection settings are remembered by that send.
        frmEmailMasivo prepare(m_fx->context(), *m_secrets);
        pointAt(&prepare, peer.smtpPort());
        box(&prepare, "txtSubject")->setText(QStringLiteral("Promoción de marzo"));
        prepare.setRecipient(QStringLiteral("Prueba"), QStringLiteral("prueba@tienda.example"));
        // This preparing send's address becomes the first expected envelope recipient. That is why
        // 1 + 170 messages are awaited below.
        QVERIFY(sendAndWait(&prepare));
        prepare.close();
    }
    QVariantList rows;
    QStringList expected{QStringLiteral("prueba@tienda.example")};
    for (int i = 0; i < 200; ++i) {
        // i % 20 is 0, 1 or 2 for three rows in every twenty (0–2, 20–22, …), giving 30 rows
        // without an address and 170 with one. Addresses are zero-padded to three digits, e.g.
        // cliente003.
        const bool hasAddress = i % 20 > 2;
        const QString address =
            hasAddress ? QStringLiteral("cliente%1@example.com").arg(i, 3, 10, QLatin1Char('0')) : QString();
        if (hasAddress)
            expected << address;
        // The filtered case leaves out address-less rows. The unfiltered case passes them with a
        // lone blank, which the screen must skip.
        if (hasAddress || !listFiltered)
            rows << QVariantMap{
                {screenkeys::toNameArg(), QStringLiteral("Cliente %1").arg(i)},
                {screenkeys::toArg(), hasAddress ? QStringLiteral(" %1 ").arg(address) : " "}};
    }
    QCOMPARE(expected.size(), 1 + 170);

    // Queued before the screen exists because the run starts by itself once shown and asks for
    // confirmation first.
    m_fx->dialogs().answers.enqueue(DialogAnswer::Yes); // the number of holders agreed
    auto* screen = qobject_cast<MailScreen*>(
        m_registry.create(screenkeys::massEmail(), m_fx->context(), {{screenkeys::recipientsArg(), rows}}));
    QVERIFY(screen);
    // Delete-on-close is turned off and the unique_ptr owns the widget, so it outlives closing and
    // is deleted once, at the end of the test.
    screen->setAttribute(Qt::WA_DeleteOnClose, false);
    std::unique_ptr<MailScreen> owner(screen);
    QSignalSpy ended(screen, &MailScreen::sendEnded);
    screen->show();
    QVERIFY(ended.wait(120000));

    // Expects 170 sent and 0 errors. In the unfiltered case too, rows reads "170 de 170", so rows
    // without an address are not counted among the rows.
    QCOMPARE(text(screen, "lblCount"), QStringLiteral("170"));
    QCOMPARE(text(screen, "lblerr"), QStringLiteral("0"));
    QCOMPARE(text(screen, "lblRows"), QStringLiteral("170 de 170"));
    QCOMPARE(text(screen, "lblError"), QStringLiteral("Envio Exitoso!"));
    // Exactly one confirmation is shown, and it counts 170 holders in both cases.
    QCOMPARE(
        m_fx->dialogs().messageTexts(),
        QStringList{QStringLiteral("Se enviará el correo \"Promoción de marzo\" a 170 tarjetahabientes, uno "
                                   "a cada uno.\n\n¿Desea enviarlo?")});
    QVERIFY(peer.waitForMessages(1 + 170));
    // The short wait lets any extra or duplicate message arrive, so the exact-list comparison
    // below would catch it.
    QTest::qWait(300); // nothing more arrives
    QCOMPARE(peer.envelopeRecipients(), expected);
    // Index 1 is the run's first message, since index 0 was the preparing send. It is "Cliente 3"
    // because rows 0–2 have no address.
    const QJsonObject first = peer.message(1);
    QCOMPARE(first.value("subject").toString(), QStringLiteral("Promoción de marzo"));
    QCOMPARE(first.value("to").toArray()[0].toObject().value("name").toString(), QStringLiteral("Cliente 3"));
}

void tst_mailscreens::aRunStopsBetweenRows()
{
    MailPeer peer(QStringLiteral("plain"));
    QVERIFY2(peer.start(), qPrintable(peer.error()));
    auto screen = std::make_unique<frmEmailMasivo>(m_fx->context(), *m_secrets);
    pointAt(screen.get(), peer.smtpPort());
    QList<MailRecipient> rows;
    for (int i = 0; i < 40; ++i)
        rows.append({QStringLiteral("c%1@example.com").arg(i), QStringLiteral("C %1").arg(i)});
    QSignalSpy ended(screen.get(), &MailScreen::sendEnded);
    // sendToEach returns while the run goes on, so the stop button must already be visible.
    screen->sendToEach(rows);
    QVERIFY(child<QPushButton>(screen.get(), "cmdStop")->isVisibleTo(screen.get()));
    // Waits for at least three messages, so the stop lands in the middle of the run.
    QVERIFY(QTest::qWaitFor([&] { return screen->sentCount() >= 3; }, 30000));
    child<QPushButton>(screen.get(), "cmdStop")->click();
    QVERIFY(ended.count() > 0 || ended.wait(30000));
    QVERIFY(screen->sentCount() < 40);
    QTest::qWait(300);
    // The server received exactly as many messages as the screen counts as sent.
    QCOMPARE(int(peer.received().size()), screen->sentCount());
    QVERIFY(child<QPushButton>(screen.get(), "cmdSend")->isEnabled());
}

void tst_mailscreens::failuresEndClearlyAndAreCounted_data()
{
    QTest::addColumn<QString>("mode");
    // An empty mode starts no peer. With a "closed" port, the send meets a port nothing listens
    // on.
    QTest::addColumn<QString>("port"); // "" the peer's, "closed" a port nobody listens on
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("attachment");
    QTest::addColumn<bool>("login");
    const QString ok = QStringLiteral("ana@example.com");
    QTest::newRow("server down") << ""
                                 << "closed" << ok << "" << false;
    QTest::newRow("login without encryption refused") << "auth"
                                                      << "" << ok << "" << true;
    QTest::newRow("port not a number") << "plain"
                                       << "2x5" << ok << "" << false;
    QTest::newRow("address syntax") << "plain"
                                    << ""
                                    << "ana@@example"
                                    << "" << false;
    QTest::newRow("missing attachment") << "plain"
                                        << "" << ok << "/no/such/estado.pdf" << false;
    QTest::newRow("server drops mid-message") << "drop"
                                              << "" << ok << "" << false;
}

// Each failure ends with the screen usable, the reason shown and counted.
void tst_mailscreens::failuresEndClearlyAndAreCounted()
{
    QFETCH(QString, mode);
    QFETCH(QString, port);
    QFETCH(QString, to);
    QFETCH(QString, attachment);
    QFETCH(bool, login);
    std::unique_ptr<MailPeer> peer;
    if (!mode.isEmpty()) {
        peer = std::make_unique<MailPeer>(mode, QStringList{"--password", kPassword});
        QVERIFY2(peer->start(), qPrintable(peer->error()));
    }
    auto screen = std::make_unique<frmEnviaEmail>(m_fx->context(), *m_secrets);
    // Without a peer, the closed port is used, so the server-down row has nothing to connect to.
    pointAt(screen.get(), peer ? peer->smtpPort() : MailPeer::closedPort());
    if (port == QLatin1String("closed"))
        box(screen.get(), "txtPort")->setText(QString::number(MailPeer::closedPort()));
    else if (!port.isEmpty())
        box(screen.get(), "txtPort")->setText(port);
    if (login) {
        child<QCheckBox>(screen.get(), "ckLogin")->setChecked(true);
        box(screen.get(), "txtUserName")->setText(QStringLiteral("cajero"));
        // The login rows type a wrong password, against a peer that offers no encryption.
        box(screen.get(), "txtPassword")->setText(QStringLiteral("equivocada"));
    }
    screen->setRecipient(QStringLiteral("Ana"), to);
    screen->setAttachment(attachment);

    QVERIFY(sendAndWait(screen.get()));
    // One error and nothing sent, whichever row failed.
    QCOMPARE(text(screen.get(), "lblerr"), QStringLiteral("1"));
    QCOMPARE(text(screen.get(), "lblCount"), QStringLiteral("0"));
    // The prefix "Error de envio(s): \r\n" is 21 characters, so the size check below requires at
    // least two characters of reason after it.
    QVERIFY2(text(screen.get(), "lblError").startsWith(QStringLiteral("Error de envio(s): \r\n")),
             qPrintable(text(screen.get(), "lblError")));
    QVERIFY(text(screen.get(), "lblError").size() > 22);
    QVERIFY(!statusLines(screen.get()).isEmpty());
    QVERIFY(child<QPushButton>(screen.get(), "cmdSend")->isEnabled());
    // Failures are reported inside the screen only; no message dialog is opened.
    QVERIFY(m_fx->dialogs().messages.isEmpty());
    if (peer)
        QCOMPARE(int(peer->received().size()), 0);

    // The same screen sends again and counts on.
    QVERIFY(sendAndWait(screen.get()));
    QCOMPARE(text(screen.get(), "lblerr"), QStringLiteral("2"));
}

// The promotion one screen stores on closing is what the next promotion
// screen reads, while the welcome keeps its own text; the password goes to
// the credential store, never to the settings file or a log.
void tst_mailscreens::storedTextsAreReadByAnotherScreen()
{
    MailPeer peer(QStringLiteral("auth"), {"--password", kPassword});
    QVERIFY2(peer.start(), qPrintable(peer.error()));
    // Clears the log so that only lines written during this test are searched.
    g_log.clear();
    {
        frmEmailMasivo first(m_fx->context(), *m_secrets);
        // With settings cleared by init(), the mass screen starts with the welcome subject and an
        // empty password.
        QCOMPARE(text(&first, "txtSubject"), QStringLiteral("Bienvenido a Monedero Kavuro!"));
        QCOMPARE(text(&first, "txtPassword"), QString());
        pointAt(&first, peer.smtpPort());
        box(&first, "txtUserName")->setText(QStringLiteral("cajero"));
        // pointAt turned login off, yet it is checked after the user name is typed, so typing a
        // user name turns login on.
        QVERIFY(child<QCheckBox>(&first, "ckLogin")->isChecked());
        box(&first, "txtPassword")->setText(kPassword);
        // The test server offers no encryption: the login in clear is chosen for it.
        child<QCheckBox>(&first, "chkSinCifrar")->click();
        box(&first, "txtFromName")->setText(QStringLiteral("Tienda Doña Lupe"));
        box(&first, "txtSubject")->setText(QStringLiteral("Ofertas de la semana"));
        child<QPlainTextEdit>(&first, "txtMsg")->setPlainText(QStringLiteral("Dos por uno.\nSólo hoy."));
        first.setRecipient(QStringLiteral("Ana"), QStringLiteral("ana@example.com"));
        QVERIFY(sendAndWait(&first));
        QCOMPARE(text(&first, "lblError"), QStringLiteral("Envio Exitoso!"));
        QCOMPARE(text(&first, "lblCount"), QStringLiteral("1"));
        // Status lines must not show the password.
        for (const QString& line : statusLines(&first))
            QVERIFY2(!line.contains(kPassword), qPrintable(line));
        // Closing stores the texts. The block then destroys the screen before the next screens
        // read them.
        first.close();
    }
    // The welcome screen keeps its default subject and empty message, but shows the password
    // stored by the other screen.
    frmEnviaEmail welcome(m_fx->context(), *m_secrets);
    QCOMPARE(text(&welcome, "txtSubject"), QStringLiteral("Bienvenido a Monedero Kavuro!"));
    QCOMPARE(child<QPlainTextEdit>(&welcome, "txtMsg")->toPlainText(), QString());
    QCOMPARE(text(&welcome, "txtPassword"), kPassword);
    frmEmailMasivo second(m_fx->context(), *m_secrets);
    QCOMPARE(text(&second, "txtSubject"), QStringLiteral("Ofertas de la semana"));
    QCOMPARE(child<QPlainTextEdit>(&second, "txtMsg")->toPlainText(),
             QStringLiteral("Dos por uno.\nSólo hoy."));
    QCOMPARE(text(&second, "txtFromName"), QStringLiteral("Tienda Doña Lupe"));
    QCOMPARE(text(&second, "txtPassword"), kPassword);
    QCOMPARE(text(&second, "txtUserName"), QStringLiteral("cajero"));
    // The sent count starts at zero on a new screen and is not carried over.
    QCOMPARE(text(&second, "lblCount"), QStringLiteral("0"));

    const QString stored = settingsFileText();
    QVERIFY(stored.contains(QStringLiteral("AsuntoEmail")));
    QVERIFY(!stored.contains(kPassword));
    // The password must be absent both as plain text and as UTF-8 base64.
    QVERIFY(!stored.contains(kPassword.toUtf8().toBase64()));
    // A non-empty log keeps the password search below from passing with nothing to search.
    QVERIFY(!g_log.isEmpty());
    for (const QString& line : std::as_const(g_log))
        QVERIFY2(!line.contains(kPassword) && !line.contains(kPassword.toUtf8().toBase64()),
                 qPrintable(line));
}

// A till's screen is 800 pixels high: the whole form, settings open, fits
// it, so "Enviar" and "Salir y Guardar" stay reachable.
void tst_mailscreens::fitsAnOrdinaryScreenWithItsSettingsOpen()
{
    frmReporteEmail screen(m_fx->context(), *m_secrets);
    screen.show();
    // Shows the settings frame, so the minimum size measured is the tallest form.
    screen.findChild<QWidget*>(QStringLiteral("fraConfig"))->show();
    // Lets the layout take the newly shown frame into account before it is measured.
    QCoreApplication::processEvents();
    const QSize needed = screen.layout()->totalMinimumSize();
    // 760 leaves room below the 800-pixel screen height. 1280 bounds the width.
    QVERIFY2(needed.height() <= 760, qPrintable(QString::number(needed.height())));
    QVERIFY2(needed.width() <= 1280, qPrintable(QString::number(needed.width())));
    screen.close();
}

// The desktop keyring (run by with-keyring.sh): the password typed in one
// screen is read by the next from the keyring, and is in no settings file.
// Without a keyring the screen says that it could not keep the password.
void tst_mailscreens::passwordInTheCredentialStore()
{
    KeychainSecretStore keyring;
    // The variable is set only when the test runs under a keyring session. Otherwise the test is
    // skipped.
    const bool haveKeyring = !qEnvironmentVariableIsEmpty("KAVURO_MAIL_KEYRING");
    if (!haveKeyring)
        QSKIP("run by mail_screens_keyring under a private session bus");
    {
        frmReporteEmail first(m_fx->context(), keyring);
        box(&first, "txtPassword")->setText(kPassword);
        // Closing the screen writes the typed password to the keyring.
        first.close();
    }
    // No dialog means the keyring accepted the password.
    QCOMPARE(m_fx->dialogs().messages.size(), 0);
    // read() returns an optional. value_or makes a missing entry compare unequal to the password
    // instead of failing.
    QCOMPARE(keyring.read(QStringLiteral("EmailPassword")).value_or(QString()), kPassword);
    // A different screen kind reads the same "EmailPassword" entry.
    frmEmailMasivo second(m_fx->context(), keyring);
    QCOMPARE(text(&second, "txtPassword"), kPassword);
    QVERIFY(!settingsFileText().contains(kPassword));
}

void tst_mailscreens::statementArrivesAsAttachment_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::newRow("sqlite") << Engine::Sqlite;
    QTest::newRow("postgresql") << Engine::Postgres;
}

// A fixture card's transactions → pdftempfile.pdf in the program folder →
// the report e-mail screen → the attachment that arrives lists exactly the
// card's transactions of the period, its last day included.
void tst_mailscreens::statementArrivesAsAttachment()
{
    QFETCH(Engine, engine);
    // A fixture of its own for the row's engine; the test is skipped when that engine is not
    // available.
    ScreenFixture fx(engine);
    if (!fx.ready())
        QSKIP(qPrintable(fx.skipReason()));
    ReportFixture data = ReportFixture::make();
    data.store(fx.main(), fx.dialect());
    // Gives card 1001 the address that the statement screen must pick up.
    runSql(fx.main(), QStringLiteral("UPDATE Card SET Email = :email WHERE CardSerial = :serial"),
           {{QStringLiteral("email"), QStringLiteral("lupita@example.com")},
            {QStringLiteral("serial"), "1001"}});
    MailPeer peer(QStringLiteral("plain"));
    QVERIFY2(peer.start(), qPrintable(peer.error()));

    frmEmailMovimientos statements(fx.context());
    QVERIFY(statements.toolbarButtons() && statements.toolbarButtons()->close);
    auto* list = child<QTreeWidget>(&statements, "lv1");
    // The code "100" matches three fixture cards.
    typeInto(box(&statements, "txtCodigo"), QStringLiteral("100"));
    QCOMPARE(list->topLevelItemCount(), 3);
    typeInto(box(&statements, "txtCodigo"), QStringLiteral("10%"));
    QCOMPARE(list->topLevelItemCount(), 0); // "%" is a character, not a wildcard
    // Filtering by name narrows the list to the single holder of card 1001; column 2 holds the
    // name.
    typeInto(box(&statements, "TxtName"), QStringLiteral("lup"));
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("Lupita Ramírez"));

    QSignalSpy asked(&statements, &ChildScreen::openScreenRequested);
    child<QPushButton>(&statements, "cmdSendEmail")->click(); // nobody chosen yet: nothing
    QCOMPARE(asked.count(), 0);
    list->setCurrentItem(list->topLevelItem(0));
    // Emits the tree's double-click signal directly, as a double-click on the first row would,
    // choosing the holder and filling the address.
    emit list->itemDoubleClicked(list->topLevelItem(0), 0);
    QCOMPARE(text(&statements, "txtEmailSend"), QStringLiteral("lupita@example.com"));
    // Both ends of the period are set; the transactions check below counts both days.
    child<QDateEdit>(&statements, "DTPicker1")->setDate(QDate(2026, 3, 1));
    child<QDateEdit>(&statements, "DTPicker2")->setDate(QDate(2026, 3, 31));
    mailshots::shoot(&statements, QStringLiteral("frmEmailMovimientos-") + QTest::currentDataTag());
    // With a holder chosen, the button asks for the report e-mail screen and passes it arguments.
    child<QPushButton>(&statements, "cmdSendEmail")->click();
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked[0][0].toString(), screenkeys::reportEmail());
    const QVariantMap args = asked[0][1].toMap();
    // The argument carries the path of the generated PDF. The PDF must exist and must not lie
    // under the fixture's folder.
    const QString statementFile = args.value(ownedAttachmentArg()).toString();
    QCOMPARE(QFileInfo(statementFile).fileName(), QStringLiteral("pdftempfile.pdf"));
    QVERIFY(!statementFile.startsWith(fx.folder().path()));
    QVERIFY(QFile::exists(statementFile));

    // Created from the same arguments. The unique_ptr owns it, with delete-on-close off.
    std::unique_ptr<QWidget> mailWidget(m_registry.create(screenkeys::reportEmail(), fx.context(), args));
    mailWidget->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* mail = qobject_cast<MailScreen*>(mailWidget.get());
    QCOMPARE(text(mail, "txtTo"), QStringLiteral("lupita@example.com"));
    QCOMPARE(text(mail, "txtToName"), QStringLiteral("Lupita Ramírez"));
    // Preview asks the fixture's dialogs to open the PDF's local URL, which they record.
    child<QPushButton>(mail, "cmdPreview")->click();
    QCOMPARE(fx.dialogs().openedUrls.value(0), QUrl::fromLocalFile(statementFile));
    pointAt(mail, peer.smtpPort());
    QVERIFY(sendAndWait(mail));
    QCOMPARE(text(mail, "lblError"), QStringLiteral("Envio Exitoso!"));
    // After a successful send, the attachment the screen owns is deleted.
    QVERIFY(!QFile::exists(statementFile)); // sent: gone
    // Screenshots of the settings are taken once, on the sqlite row.
    if (QTest::currentDataTag() == QLatin1String("sqlite")) {
        child<QAction>(mail, "mnuConfig")->trigger();
        mailshots::shoot(mail, QStringLiteral("frmReporteEmail-after-send-settings-open"));
        child<QPushButton>(mail, "cmdOk")->click();
        mailshots::shoot(mail, QStringLiteral("frmReporteEmail-after-send"));
    }

    QVERIFY(peer.waitForMessages(1));
    const QJsonArray attachments = peer.message(0).value("attachments").toArray();
    QCOMPARE(attachments.size(), 1);
    QCOMPARE(attachments[0].toObject().value("filename").toString(), QStringLiteral("pdftempfile.pdf"));
    // The attachment is written to a temporary file, so pdfPages can read it back as text.
    QTemporaryDir dir;
    QFile got(dir.filePath(QStringLiteral("received.pdf")));
    QVERIFY(got.open(QIODevice::WriteOnly));
    got.write(QByteArray::fromBase64(attachments[0].toObject().value("data").toString().toLatin1()));
    got.close();

    QStringList lines;
    for (const QStringList& page : pdfPages(got.fileName()))
        lines << page;
    QStringList listed;
    // Matches lines that start with a transaction id, a blank, one non-blank token, a blank, an
    // optional minus and a dollar sign. A line "57 X $12.00" yields 57.
    static const QRegularExpression transactionLine(QStringLiteral("^(\\d+) \\S+ -?\\$"));
    for (const QString& line : std::as_const(lines)) {
        const auto match = transactionLine.match(line);
        if (match.hasMatch())
            listed << match.captured(1);
    }
    QStringList expected;
    // Card 1001's fixture transactions dated from the first day to the last day of the period
    // inclusive, in fixture order. The order must match as well.
    for (const FixtureTransaction& t : data.transactions)
        if (t.serial == QLatin1String("1001") && t.when.date() >= QDate(2026, 3, 1) &&
            t.when.date() <= QDate(2026, 3, 31))
            expected << QString::number(t.transId);
    // Pins the fixture at 121 such transactions, so the comparison cannot pass on an empty or
    // shrunken set.
    QCOMPARE(expected.size(), 121);
    QCOMPARE(listed, expected);
    QVERIFY(lines.contains(QStringLiteral("Movimientos en la tarjeta desde: 01/03/2026 hasta 31/03/2026")));
}

QTEST_MAIN(tst_mailscreens)
#include "tst_mailscreens.moc"

// The mail screens as a shop reaches them: through the main window, whose
// separate windows stay open while the next one is asked for, against a
// real SMTP server on 127.0.0.1 (mailpeer.py).
#include "CardHolderScreens.h"
#include "MDIForm1.h"
#include "MailPeer.h"
#include "MailScreens.h"
#include "MailShots.h"
#include "QtDialogs.h"
#include "ReadBack.h"
#include "ReportFixture.h"
#include "ScreenKeys.h"
#include "ScreenTestHelpers.h"
#include "SecretStore.h"
#include "Seed.h"
#include "ShellFixture.h"
#include "Sql.h"
#include "frmClientesLista.h"
#include "frmEmailMovimientos.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeWidget>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// The same password is given to both authenticating servers and queued as the answer to the
// password prompt.
const QString kPassword = QStringLiteral("Cl4ve-Del-Correo");

// Shows a recorded message as the program's real message box would, for a picture.
void shootMessage(const ScriptedDialogs::Message& message, const QString& name)
{
    const QString dir = mailshots::folder();
    if (dir.isEmpty())
        return;
    // The box is shown for real and blocks until closed, so a timer takes the picture 800 ms later
    // and then closes whatever modal box is active.
    installSpanishTranslation(*QCoreApplication::instance());
    QTimer::singleShot(800, [dir, name] {
        mailshots::takeRoot(dir, name);
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    QtDialogs().message(message.text, message.icon, message.title, message.buttons);
}

// A main window with the card holder and mail screens, as a user opens them.
struct Shop
{
    // Both groups of screens are registered before the main window is built, and the user is set
    // so the window opens as Admin.
    Shop()
    {
        registerCardHolderScreens(shell.registry());
        registerMailScreens(shell.registry(), secrets);
        shell.becomeUser(QStringLiteral("Admin"));
        window = std::make_unique<MDIForm1>(shell.context(), shell.registry(), [] {});
        window->show();
    }
    ~Shop()
    {
        // Closed windows are gone before the databases close.
        window.reset();
    }
    template <typename Screen> QList<Screen*> windows() const
    {
        // Events are handled first so windows opened through posted events are already shown; only
        // visible ones count, leaving out closed windows not yet deleted.
        QCoreApplication::processEvents();
        QList<Screen*> open;
        for (Screen* screen : window->findChildren<Screen*>())
            if (screen->isVisible())
                open << screen;
        return open;
    }
    QWidget* onlyChild() const
    {
        // Null when there are no child screens or more than one.
        const QList<QWidget*> screens = window->childScreens();
        return screens.size() == 1 ? screens.first() : nullptr;
    }
    ScriptedDialogs& dialogs() { return shell.dialogs(); }

    ShellFixture shell;
    // The secret store handed to the mail screens, shared by every screen this Shop opens.
    std::shared_ptr<SecretStore> secrets = std::make_shared<SessionSecretStore>();
    std::unique_ptr<MDIForm1> window;
};

// The screen pointed at the test server, without login.
void pointAt(QWidget* screen, int port)
{
    box(screen, "txtServer")->setText(QStringLiteral("127.0.0.1"));
    box(screen, "txtFrom")->setText(QStringLiteral("tienda@tienda.example"));
    box(screen, "txtPort")->setText(QString::number(port));
    box(screen, "txtUserName")->clear();
}

// Closes a window as its close button would; it is gone once the events are handled.
void closeWindow(QWidget* window)
{
    window->close();
    // Runs the deletions the close posted now, so the test can check at once what the window's
    // destruction removed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool sendAndWait(MailScreen* screen)
{
    // The spy exists before the click, so a sendEnded emitted during the click is already counted
    // and no wait is needed; otherwise it waits up to 30 s.
    QSignalSpy ended(screen, &MailScreen::sendEnded);
    child<QPushButton>(screen, "cmdSend")->click();
    return ended.count() > 0 || ended.wait(30000);
}

// The transaction numbers a received statement lists.
QStringList listedTransactions(const QJsonObject& message)
{
    const QJsonArray attachments = message.value("attachments").toArray();
    // A single descriptive string instead of numbers, so a comparison against the expected list
    // fails showing the attachment count.
    if (attachments.size() != 1)
        return {QStringLiteral("attachments: %1").arg(attachments.size())};
    QTemporaryDir dir;
    QFile got(dir.filePath(QStringLiteral("received.pdf")));
    if (!got.open(QIODevice::WriteOnly))
        return {};
    got.write(QByteArray::fromBase64(attachments[0].toObject().value("data").toString().toLatin1()));
    got.close();
    QStringList listed;
    // A line starting with digits, one word, then an optional minus and a dollar sign; e.g. "1234
    // Compra -$50.00" yields "1234".
    static const QRegularExpression transactionLine(QStringLiteral("^(\\d+) \\S+ -?\\$"));
    for (const QStringList& page : pdfPages(got.fileName()))
        for (const QString& line : page) {
            const auto match = transactionLine.match(line);
            if (match.hasMatch())
                listed << match.captured(1);
        }
    return listed;
}

QStringList transactionsOf(const ReportFixture& data, const QString& serial)
{
    QStringList ids;
    for (const FixtureTransaction& t : data.transactions)
        if (t.serial == serial && t.when.date() >= QDate(2026, 3, 1) && t.when.date() <= QDate(2026, 3, 31))
            ids << QString::number(t.transId);
    return ids;
}

// frmEmailMovimientos: the holder found by card number, double-clicked, and
// "Crear Reporte y Enviar Email" pressed.
void makeStatement(QWidget* statements, const QString& serial)
{
    typeInto(box(statements, "txtCodigo"), serial);
    auto* list = child<QTreeWidget>(statements, "lv1");
    // A failed QCOMPARE only returns from this helper; the calling test goes on running but is
    // marked failed.
    QCOMPARE(list->topLevelItemCount(), 1);
    list->setCurrentItem(list->topLevelItem(0));
    // Selecting and then emitting the double click acts as the user choosing the holder found.
    emit list->itemDoubleClicked(list->topLevelItem(0), 0);
    child<QDateEdit>(statements, "DTPicker1")->setDate(QDate(2026, 3, 1));
    child<QDateEdit>(statements, "DTPicker2")->setDate(QDate(2026, 3, 31));
    child<QPushButton>(statements, "cmdSendEmail")->click();
}

void setEmail(const QSqlDatabase& db, const QString& serial, const QString& email)
{
    runSql(db, QStringLiteral("UPDATE Card SET Email = :email WHERE CardSerial = :serial"),
           {{QStringLiteral("email"), email}, {QStringLiteral("serial"), serial}});
}

QStringList failureRows(const QWidget* screen)
{
    QStringList rows;
    // Column 1 of the failure list holds the address, which is what the tests compare it against.
    const auto* list = child<QTreeWidget>(screen, "lvFallidos");
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(1);
    return rows;
}

} // namespace

class tst_mailmainwindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void statementsForTwoHoldersEachInItsOwnWindow();
    void welcomeAndStatementKeepTheirOwnTexts();
    void loginNeedsEncryptionUnlessChosen();
    void aRunCutHalfwayIsContinuedWithoutDuplicates();
    void readingTheListCanBeCancelled();
};

void tst_mailmainwindow::init()
{
    // Settings go to the test location and are wiped, so what one test made the screens remember,
    // such as the login, never reaches the next.
    QStandardPaths::setTestModeEnabled(true);
    QSettings(QStringLiteral("Kavuro"), QStringLiteral("Kavuro")).clear();
}

// Two statements made one after the other, the first window left open:
// two windows, each addressed to its holder with its own file, readable by
// its owner only, gone once sent; an abandoned one goes when its window closes.
void tst_mailmainwindow::statementsForTwoHoldersEachInItsOwnWindow()
{
    Shop shop;
    QVERIFY(shop.shell.ready());
    ReportFixture data = ReportFixture::make();
    data.store(shop.shell.main(), shop.shell.dialect());
    setEmail(shop.shell.main(), "1001", QStringLiteral("lupita@example.com"));
    setEmail(shop.shell.main(), "1002", QStringLiteral("jose@example.com"));
    MailPeer peer(QStringLiteral("plain"));
    QVERIFY2(peer.start(), qPrintable(peer.error()));

    shop.window->vbalExplorerBarCtl1_ItemClick(screenkeys::emailStatements());
    QWidget* statements = shop.onlyChild();
    QVERIFY(qobject_cast<frmEmailMovimientos*>(statements));
    makeStatement(statements, "1001");
    // Each holder with an address opens its own statement window, and the first stays open while
    // the second is made.
    QCOMPARE(shop.windows<frmReporteEmail>().size(), 1);
    makeStatement(statements, "1002");
    const QList<frmReporteEmail*> mails = shop.windows<frmReporteEmail>();
    QCOMPARE(mails.size(), 2);
    // Holder 1003 has no address set in this test, so no third window opens.
    makeStatement(statements, "1003"); // no address: nothing made
    QCOMPARE(shop.windows<frmReporteEmail>().size(), 2);

    QStringList files;
    for (frmReporteEmail* mail : mails) {
        const QString file = text(mail, "txtAttach");
        QVERIFY(QFileInfo(file).isFile());
        // The attachment grants no read to group or others and no write to others.
        QCOMPARE(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
                 QFileDevice::Permissions());
        // Its folder cannot be listed or entered by others, nor read by the group.
        QCOMPARE(QFileInfo(QFileInfo(file).absolutePath()).permissions() &
                     (QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup),
                 QFileDevice::Permissions());
        files << file;
    }
    QVERIFY(files[0] != files[1]);
    QCOMPARE(text(mails[0], "txtTo"), QStringLiteral("lupita@example.com"));
    QCOMPARE(text(mails[1], "txtTo"), QStringLiteral("jose@example.com"));

    // The later one is sent first: each still goes to its own holder.
    for (MailScreen* mail : {static_cast<MailScreen*>(mails[1]), static_cast<MailScreen*>(mails[0])}) {
        pointAt(mail, peer.smtpPort());
        QVERIFY(sendAndWait(mail));
        QCOMPARE(text(mail, "lblError"), QStringLiteral("Envio Exitoso!"));
    }
    // Sending removes both the file and the folder that held it.
    for (const QString& file : std::as_const(files)) {
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(!QFileInfo::exists(QFileInfo(file).absolutePath()));
    }
    QVERIFY(peer.waitForMessages(2));
    // Arrival order follows the send order: holder 1002 first, then 1001.
    QCOMPARE(peer.envelopeRecipients(), (QStringList{"jose@example.com", "lupita@example.com"}));
    QCOMPARE(listedTransactions(peer.message(0)), transactionsOf(data, "1002"));
    QCOMPARE(listedTransactions(peer.message(1)), transactionsOf(data, "1001"));

    makeStatement(statements, "1001");
    QCOMPARE(shop.windows<frmReporteEmail>().size(), 3);
    // The window just opened for 1001 is closed without sending; its file and folder must go with
    // it.
    frmReporteEmail* abandoned = shop.windows<frmReporteEmail>().last();
    const QString file = text(abandoned, "txtAttach");
    QVERIFY(QFileInfo::exists(file));
    closeWindow(abandoned);
    QVERIFY(!QFileInfo::exists(file));
    QVERIFY(!QFileInfo::exists(QFileInfo(file).absolutePath()));
}

// A promotion saved first; a welcome (from enrolment) and a statement then
// show and send their own texts, and a one-off text sent from them leaves
// the promotion as it was saved.
void tst_mailmainwindow::welcomeAndStatementKeepTheirOwnTexts()
{
    Shop shop;
    QVERIFY(shop.shell.ready());
    ReportFixture data = ReportFixture::make();
    data.store(shop.shell.main(), shop.shell.dialect());
    setEmail(shop.shell.main(), "1001", QStringLiteral("lupita@example.com"));
    MailPeer peer(QStringLiteral("plain"));
    QVERIFY2(peer.start(), qPrintable(peer.error()));

    // The promotion is edited and its window closed, and the end of this test expects those texts
    // back.
    shop.window->vbalExplorerBarCtl1_ItemClick(screenkeys::cardHolders());
    QWidget* list = shop.onlyChild();
    child<QPushButton>(list, "cmdEditEmail")->click();
    QCOMPARE(shop.windows<frmEmailMasivo>().size(), 1);
    frmEmailMasivo* promotion = shop.windows<frmEmailMasivo>().first();
    box(promotion, "txtSubject")->setText(QStringLiteral("Dos por uno en café"));
    child<QPlainTextEdit>(promotion, "txtMsg")->setPlainText(QStringLiteral("Solo este sábado."));
    closeWindow(promotion);

    // A new holder with the welcome mail asked for.
    qobject_cast<ChildScreen*>(shop.onlyChild())->CommandPass(QStringLiteral("Agregar"));
    QWidget* enrolment = shop.onlyChild();
    QVERIFY(enrolment);
    box(enrolment, "txtCode")->setText(QStringLiteral("5001"));
    box(enrolment, "txtFirstName")->setText(QStringLiteral("Águeda"));
    box(enrolment, "txtLastName")->setText(QStringLiteral("Muñoz"));
    box(enrolment, "txtEmail")->setText(QStringLiteral("agueda@example.org"));
    child<QCheckBox>(enrolment, "chkEmail")->setChecked(true);
    // Saving with chkEmail ticked opens the welcome window for the new holder.
    child<QPushButton>(enrolment, "cmdSave")->click();
    QCOMPARE(shop.windows<frmEnviaEmail>().size(), 1);
    frmEnviaEmail* welcome = shop.windows<frmEnviaEmail>().first();
    QCOMPARE(text(welcome, "txtSubject"), QStringLiteral("Bienvenido a Monedero Kavuro!"));
    // The welcome starts with its own subject and an empty body, not the promotion's texts.
    QCOMPARE(child<QPlainTextEdit>(welcome, "txtMsg")->toPlainText(), QString());
    child<QPlainTextEdit>(welcome, "txtMsg")->setPlainText(QStringLiteral("Gracias por unirse."));
    pointAt(welcome, peer.smtpPort());
    QVERIFY(sendAndWait(welcome));
    closeWindow(welcome);

    shop.window->vbalExplorerBarCtl1_ItemClick(screenkeys::emailStatements());
    makeStatement(shop.onlyChild(), "1001");
    frmReporteEmail* statement = shop.windows<frmReporteEmail>().first();
    QCOMPARE(text(statement, "txtSubject"), QStringLiteral("Movimientos de su tarjeta Monedero Kavuro"));
    // The statement likewise shows its own subject and an empty body; only its subject is changed
    // for this one send.
    QCOMPARE(child<QPlainTextEdit>(statement, "txtMsg")->toPlainText(), QString());
    box(statement, "txtSubject")->setText(QStringLiteral("Sus movimientos de marzo"));
    pointAt(statement, peer.smtpPort());
    QVERIFY(sendAndWait(statement));
    closeWindow(statement);

    QVERIFY(peer.waitForMessages(2));
    // The welcome was sent first, so it is message 0 and the statement message 1.
    QCOMPARE(peer.message(0).value("subject").toString(), QStringLiteral("Bienvenido a Monedero Kavuro!"));
    QCOMPARE(peer.message(0).value("body").toString().trimmed(), QStringLiteral("Gracias por unirse."));
    QCOMPARE(peer.message(1).value("subject").toString(), QStringLiteral("Sus movimientos de marzo"));

    // The promotion is still the saved one; each kind remembers its own.
    shop.window->vbalExplorerBarCtl1_ItemClick(screenkeys::cardHolders());
    child<QPushButton>(shop.onlyChild(), "cmdEditEmail")->click();
    promotion = shop.windows<frmEmailMasivo>().first();
    QCOMPARE(text(promotion, "txtSubject"), QStringLiteral("Dos por uno en café"));
    QCOMPARE(child<QPlainTextEdit>(promotion, "txtMsg")->toPlainText(), QStringLiteral("Solo este sábado."));
    // Opening the welcome directly with a recipient shows the body last sent from it, while the
    // promotion above kept what was saved.
    shop.window->openScreen(screenkeys::welcomeEmail(),
                            {{screenkeys::toArg(), QStringLiteral("x@example.org")}});
    QCOMPARE(child<QPlainTextEdit>(shop.windows<frmEnviaEmail>().first(), "txtMsg")->toPlainText(),
             QStringLiteral("Gracias por unirse."));
}

// A user name typed turns the login on. A server that wants a login gets no
// message without one (said in Spanish); the password never goes in clear
// unless that was chosen for the server (with a warning), and goes over
// STARTTLS with the server's certificate.
void tst_mailmainwindow::loginNeedsEncryptionUnlessChosen()
{
    Shop shop;
    QVERIFY(shop.shell.ready());
    QTemporaryDir certificates;
    QVERIFY(MailPeer::makeCertificate(certificates.path()));
    const QString cert = certificates.filePath("cert.pem");
    const QString key = certificates.filePath("key.pem");
    // The first server demands a login and offers no encryption; the second demands one and offers
    // STARTTLS with the throw-away certificate.
    MailPeer clear(QStringLiteral("auth"), {"--password", kPassword, "--require-auth"});
    QVERIFY2(clear.start(), qPrintable(clear.error()));
    MailPeer tls(QStringLiteral("starttls"),
                 {"--password", kPassword, "--require-auth", "--cert", cert, "--key", key});
    QVERIFY2(tls.start(), qPrintable(tls.error()));

    shop.window->vbalExplorerBarCtl1_ItemClick(screenkeys::cardHolders());
    child<QPushButton>(shop.onlyChild(), "cmdEditEmail")->click();
    frmEmailMasivo* screen = shop.windows<frmEmailMasivo>().first();
    child<QAction>(screen, "mnuConfig")->trigger();
    pointAt(screen, clear.smtpPort());
    // Without a user name the login stays off, and the server that demands one refuses the message
    // with a Spanish reason.
    screen->setRecipient(QStringLiteral("Ana"), QStringLiteral("ana@example.com"));
    QVERIFY(!child<QCheckBox>(screen, "ckLogin")->isChecked());
    QVERIFY(sendAndWait(screen));
    QVERIFY2(text(screen, "lblError").contains(QStringLiteral("exige iniciar sesión")),
             qPrintable(text(screen, "lblError")));

    typeInto(box(screen, "txtUserName"), QStringLiteral("cajero"));
    QVERIFY(child<QCheckBox>(screen, "ckLogin")->isChecked());
    // No password kept yet: it is asked for at the send.
    box(screen, "txtPassword")->clear();
    // The queued text answers the password prompt the send raises; the screen then keeps it in
    // txtPassword.
    shop.dialogs().texts.enqueue(kPassword);
    QVERIFY(sendAndWait(screen));
    QCOMPARE(text(screen, "txtPassword"), kPassword);
    // With a login but no encryption offered, nothing is sent at all, as the empty received list
    // confirms.
    QVERIFY2(text(screen, "lblError").contains(QStringLiteral("no ofrece una conexión cifrada")),
             qPrintable(text(screen, "lblError")));
    QCOMPARE(clear.received().size(), 0);

    // Chosen for this server only, with a warning and a mark that stays in sight.
    QVERIFY(shop.dialogs().messages.isEmpty());
    // Ticking the plain-text choice raises one warning and shows the mark beside the settings.
    child<QCheckBox>(screen, "chkSinCifrar")->click();
    QCOMPARE(shop.dialogs().messages.size(), 1);
    QCOMPARE(shop.dialogs().messages[0].icon, MessageIcon::Warning);
    QVERIFY(shop.dialogs().messages[0].text.contains(QStringLiteral("sin cifrar")));
    QVERIFY(child<QWidget>(screen, "lblSinCifrar")->isVisible());
    QVERIFY(sendAndWait(screen));
    QCOMPARE(text(screen, "lblError"), QStringLiteral("Envio Exitoso!"));
    QVERIFY(clear.waitForMessages(1));
    QCOMPARE(clear.message(0).value("envelope").toObject().value("login").toString(),
             QStringLiteral("cajero"));

    // Another server: the choice does not follow; STARTTLS with its certificate.
    box(screen, "txtPort")->setText(QString::number(tls.smtpPort()));
    QVERIFY(!child<QCheckBox>(screen, "chkSinCifrar")->isChecked());
    QVERIFY(!child<QWidget>(screen, "lblSinCifrar")->isVisible());
    QCOMPARE(child<QComboBox>(screen, "cboSeguridad")->currentText(), QStringLiteral("STARTTLS"));
    // The self-signed certificate serves as the trusted CA for this server.
    box(screen, "txtCertificado")->setText(cert);
    mailshots::shoot(screen, QStringLiteral("frmEmailMasivo-settings-login-tls"));
    QVERIFY(sendAndWait(screen));
    QCOMPARE(text(screen, "lblError"), QStringLiteral("Envio Exitoso!"));
    QVERIFY(tls.waitForMessages(1));
    const QJsonObject envelope = tls.message(0).value("envelope").toObject();
    // The server's envelope records that the session used TLS and which user logged in.
    QVERIFY(envelope.value("tls").toBool());
    QCOMPARE(envelope.value("login").toString(), QStringLiteral("cajero"));
    closeWindow(screen);

    // Remembered: the next screen logs in, over TLS with the certificate.
    shop.window->openScreen(screenkeys::massEmail());
    screen = shop.windows<frmEmailMasivo>().first();
    QVERIFY(child<QCheckBox>(screen, "ckLogin")->isChecked());
    QCOMPARE(text(screen, "txtCertificado"), cert);
    QVERIFY(!child<QCheckBox>(screen, "chkSinCifrar")->isChecked());
    box(screen, "txtPort")->setText(QString::number(clear.smtpPort()));
    QVERIFY(child<QCheckBox>(screen, "chkSinCifrar")->isChecked());
    child<QAction>(screen, "mnuConfig")->trigger();
    mailshots::shoot(screen, QStringLiteral("frmEmailMasivo-settings-plain-chosen"));
}

// 200 holders, 30 without an address; the server goes away after 103
// messages and comes back. The run says who did not get it; "Enviar Emails"
// again (the screen still open) offers to continue, and every holder has
// the promotion exactly once. A new run only goes after the count is agreed.
void tst_mailmainwindow::aRunCutHalfwayIsContinuedWithoutDuplicates()
{
    Shop shop;
    QVERIFY(shop.shell.ready());
    QStringList addresses;
    {
        // All 200 cards go in under one transaction, committed before the mail peer starts.
        TransactionGuard transaction(shop.shell.main(), shop.shell.dialect());
        for (int i = 0; i < 200; ++i) {
            const bool hasAddress = i % 20 > 2;
            const QString address =
                hasAddress ? QStringLiteral("cliente%1@example.com").arg(i, 3, 10, QLatin1Char('0'))
                           : QString();
            if (hasAddress)
                addresses << address;
            addCard(shop.shell.main(), shop.shell.dialect(),
                    {.serial = QString::number(7000 + i),
                     .firstName = QStringLiteral("Cliente %1").arg(i),
                     .lastName = QStringLiteral("Pérez"),
                     .email = address,
                     .expValue = 0,
                     .issueDate = std::nullopt,
                     .promotions = true});
        }
        transaction.commit();
    }
    // The expectations below show the peer keeping the first 103 messages and losing the next 67,
    // all the rest of the first run.
    MailPeer peer(QStringLiteral("plain"), {"--drop-from", "104", "--drop-count", "67"});
    QVERIFY2(peer.start(), qPrintable(peer.error()));

    shop.window->vbalExplorerBarCtl1_ItemClick(screenkeys::cardHolders());
    auto* list = qobject_cast<frmClientesLista*>(shop.onlyChild());
    QVERIFY(list);
    child<QPushButton>(list, "cmdEditEmail")->click();
    frmEmailMasivo* screen = shop.windows<frmEmailMasivo>().first();
    pointAt(screen, peer.smtpPort());
    box(screen, "txtSubject")->setText(QStringLiteral("Promoción de marzo"));

    // Declined: nothing goes.
    QSignalSpy runs(screen, &MailScreen::runEnded);
    // No answer is queued here, and the checks show the run declined: nothing is sending and the
    // question named all 170 holders.
    child<QPushButton>(list, "cmdSendEmails")->click();
    QVERIFY(QTest::qWaitFor([&] { return !shop.dialogs().messages.isEmpty(); }, 30000));
    QCOMPARE(shop.dialogs().messages.last().text,
             QStringLiteral("Se enviará el correo \"Promoción de marzo\" a 170 tarjetahabientes, uno a cada "
                            "uno.\n\n¿Desea enviarlo?"));
    QVERIFY(!screen->isSending());
    QCOMPARE(shop.windows<frmEmailMasivo>().size(), 1);

    shop.dialogs().clear();
    shop.dialogs().answers.enqueue(DialogAnswer::Yes);
    child<QPushButton>(list, "cmdSendEmails")->click();
    QVERIFY(QTest::qWaitFor([&] { return runs.count() == 1; }, 120000));
    QCOMPARE(shop.windows<frmEmailMasivo>().size(), 1);
    QCOMPARE(text(screen, "lblError"),
             QStringLiteral("Error de envio(s): \r\nNo se enviaron 67 de 170 correos."));
    // The failed rows are exactly the addresses after the first 103, in list order.
    QCOMPARE(failureRows(screen), addresses.mid(103));
    QVERIFY(shop.dialogs().messages.last().text.startsWith(
        QStringLiteral("No se enviaron 67 de 170 correos (67 con error, 0 sin enviar)")));
    QCOMPARE(peer.envelopeRecipients(), addresses.mid(0, 103));
    mailshots::shoot(screen, QStringLiteral("frmEmailMasivo-failure-list"));
    shootMessage(shop.dialogs().messages.last(), QStringLiteral("failure-message"));

    // Another list sent while this run goes is refused with the reason.
    box(screen, "txtSubject")->setText(QStringLiteral("Otra promoción"));
    shop.dialogs().clear();
    shop.dialogs().answers.enqueue(DialogAnswer::Yes);
    child<QPushButton>(list, "cmdSendEmails")->click();
    QVERIFY(QTest::qWaitFor([&] { return !shop.dialogs().messages.isEmpty(); }, 30000));
    const QString question = shop.dialogs().messages[0].text;
    QVERIFY2(
        question.contains(QStringLiteral("(\"Promoción de marzo\") no terminó: de 170 correos se enviaron "
                                         "103, fallaron 67 y quedaron 0 sin enviar.")),
        qPrintable(question));
    QCOMPARE(shop.dialogs().messages[0].buttons, MessageButtons::YesNoCancel);
    const ScriptedDialogs::Message continueQuestion = shop.dialogs().messages[0];
    QVERIFY(screen->isSending());
    // Opening a second mass mail screen while this one sends is refused with a message saying why.
    shop.window->openScreen(
        screenkeys::massEmail(),
        {{screenkeys::recipientsArg(), QVariantList{QVariantMap{{screenkeys::toArg(), "z@x.mx"}}}}});
    QVERIFY(shop.dialogs().messages.last().text.startsWith(
        QStringLiteral("Esta pantalla está enviando correos")));
    QVERIFY(QTest::qWaitFor([&] { return runs.count() == 2; }, 120000));
    QCOMPARE(text(screen, "lblError"), QStringLiteral("Envio Exitoso!"));
    QCOMPARE(text(screen, "txtSubject"), QStringLiteral("Promoción de marzo"));
    QVERIFY(failureRows(screen).isEmpty());
    QVERIFY(peer.waitForMessages(170));
    // Waits a little longer so a duplicate arriving late would still be counted.
    QTest::qWait(300); // nothing more arrives
    QStringList got = peer.envelopeRecipients();
    QCOMPARE(got.size(), 170);
    // Sorted because the continued run's messages come after the first 103, not in list order.
    got.sort();
    QCOMPARE(got, addresses);
    QCOMPARE(peer.message(169).value("subject").toString(), QStringLiteral("Promoción de marzo"));

    // Finished: the next "Enviar Emails" is a new run, asked about first.
    shop.dialogs().clear();
    // Without a queued answer this new run is only asked about, so the peer still holds 170.
    child<QPushButton>(list, "cmdSendEmails")->click();
    QVERIFY(QTest::qWaitFor([&] { return !shop.dialogs().messages.isEmpty(); }, 30000));
    QVERIFY(shop.dialogs().messages[0].text.startsWith(QStringLiteral("Se enviará el correo")));
    QCOMPARE(peer.received().size(), 170);
    // The continue question was copied earlier because clearing the dialogs dropped it.
    shootMessage(continueQuestion, QStringLiteral("continue-question"));
}

// The list is read away from the screen: its progress window cancels it,
// and nothing is mailed then.
void tst_mailmainwindow::readingTheListCanBeCancelled()
{
    Shop shop;
    QVERIFY(shop.shell.ready());
    addCard(shop.shell.main(), shop.shell.dialect(),
            {.serial = QStringLiteral("9001"),
             .firstName = QStringLiteral("Ana"),
             .lastName = QStringLiteral("Peña"),
             .email = QStringLiteral("ana@example.com"),
             .expValue = 0,
             .issueDate = std::nullopt,
             .promotions = true});
    shop.window->vbalExplorerBarCtl1_ItemClick(screenkeys::cardHolders());
    QWidget* list = shop.onlyChild();
    auto* send = child<QPushButton>(list, "cmdSendEmails");
    send->click();
    // Reading the list disables the send button and shows a progress window whose button cancels.
    auto* progress = child<QProgressDialog>(list, "prgEnviarEmails");
    QVERIFY(!send->isEnabled());
    QCOMPARE(progress->findChild<QPushButton*>()->text(), QStringLiteral("Cancelar"));
    progress->findChild<QPushButton*>()->click();
    QVERIFY(send->isEnabled());
    // Gives a late result from the cancelled reading time to arrive; none must open a screen or
    // raise a message.
    QTest::qWait(200);
    QVERIFY(shop.windows<frmEmailMasivo>().isEmpty());
    QVERIFY(shop.dialogs().messages.isEmpty());

    // A second, uncancelled attempt reaches the usual question, here for the one holder.
    send->click();
    QVERIFY(QTest::qWaitFor([&] { return !shop.dialogs().messages.isEmpty(); }, 30000));
    QCOMPARE(shop.windows<frmEmailMasivo>().size(), 1);
    QVERIFY(shop.dialogs().messages[0].text.contains(QStringLiteral("a 1 tarjetahabiente,")));
}

QTEST_MAIN(tst_mailmainwindow)
#include "tst_mailmainwindow.moc"

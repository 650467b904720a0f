/*
 * Drives the common sending screen: it builds the form, fills it from the stored texts and the
 * component's remembered settings, copies the boxes into one SendMail and reacts to the
 * component's signals. A single message clears m_runRows, so the outcome handlers write their
 * result on the screen at once; a run keeps its rows, uses m_currentRow to match each outcome to a
 * row, and sums everything up in onFinished. A refused send is counted like a failed one and still
 * emits sendEnded. Owned attachments are removed after a single successful send, on close and on
 * destruction, and texts and password are stored once, on close.
 */
#include "MailScreen.h"

#include "Dialogs.h"
#include "ErrorReports.h"
#include "Errors.h"
#include "MailSettings.h"
#include "ScreenContext.h"
#include "ScreenKeys.h"
#include "SendMail.h"
#include "ui_MailScreen.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>

namespace kavuro {

// Two statements never share a file and nobody else reads a holder's data.
// The mail screen that sends it removes it once sent or abandoned.
QString newPrivateFile(const QString& folderPattern, const QString& fileName)
{
    // The argument is a QTemporaryDir template under the system temporary folder; Qt replaces its
    // placeholder characters to make a new, unique folder.
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(folderPattern));
    if (!folder.isValid())
        throw AppError(75, QStringLiteral("No se pudo crear la carpeta del archivo: ") + folder.errorString(),
                       QStringLiteral("Kavuro"));
    // Without this the folder and the file would be deleted when `folder` goes out of scope,
    // before the mail screen could attach them.
    folder.setAutoRemove(false);
    const QString path = folder.filePath(fileName);
    QFile file(path);
    // Opening for writing creates the empty file with owner-only read and write permissions; the
    // QFile closes it on return, so only the path is handed on.
    if (!file.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw AppError(75, QStringLiteral("No se pudo crear el archivo: ") + file.errorString(),
                       QStringLiteral("Kavuro"));
    return path;
}

namespace {

const QString kSend = QStringLiteral("cmdSend_Click");
const QString kBrowse = QStringLiteral("cmdBrowse_Click");
// The folder a statement of one holder is written to (see frmEmailMovimientos).
const QString kOwnedFolderPrefix = QStringLiteral("kavuro-estado-");
// The counters are shown as 16-bit numbers; they stop at the top instead of wrapping.
constexpr int kCounterTop = 32767;

// Maps the priority combo to the component's priority: index 0 ("Normal") gives 3, 1 ("High")
// gives 1, 2 ("Low") gives 5, and any other index, such as -1 with nothing chosen, falls back to
// 3.
int priorityOf(int comboIndex)
{
    static const int values[] = {3, 1, 5};
    return comboIndex >= 0 && comboIndex < 3 ? values[comboIndex] : 3;
}

// Adds with a ceiling: a counter at 32760 plus 10 becomes 32767, and stays there afterwards.
void addUpTo(int& counter, int amount)
{
    counter = std::min(kCounterTop, counter + amount);
}

} // namespace

MailScreen::MailScreen(ScreenContext& context, SecretStore& secrets, const QString& screenName, MailKind kind,
                       QWidget* parent)
    : ChildScreen(context, parent, Qt::Window), m_ui(std::make_unique<Ui::MailScreen>()),
      m_mail(std::make_unique<SendMail>()), m_secrets(secrets), m_screenName(screenName), m_kind(kind)
{
    m_ui->setupUi(this);
    // The only route to the settings group is this menu action; "cmdOk" hides the group again.
    auto* bar = new QMenuBar(this);
    QAction* config = bar->addAction(QStringLiteral("Configuración"));
    config->setObjectName(QStringLiteral("mnuConfig"));
    connect(config, &QAction::triggered, m_ui->fraConfig, &QWidget::show);
    layout()->setMenuBar(bar);
    placeSettingsBesideTheForm();

    // Widgets that only some screens or states use start hidden; setHint, showPreviewButton,
    // showFailures, beginSend and the "Configuración" action show them when needed.
    m_ui->fraConfig->hide();
    m_ui->txtPopServer->hide();
    m_ui->fraOptions->hide();
    m_ui->cmdStop->hide();
    m_ui->cmdPreview->hide();
    m_ui->lblHint->hide();
    m_ui->lblHintIcon->hide();
    m_ui->lblSinCifrar->hide();
    m_ui->lblFallidos->hide();
    m_ui->lvFallidos->hide();
    m_ui->cboSeguridad->addItems({QStringLiteral("STARTTLS"), QStringLiteral("SSL/TLS")});
    m_ui->cboPriority->addItems({QStringLiteral("Normal"), QStringLiteral("High"), QStringLiteral("Low")});
    m_ui->cboPriority->setCurrentIndex(0);
    m_ui->ckLogin->setChecked(true);
    // Only a first value: loadStored replaces the subject when a stored one exists.
    m_ui->txtSubject->setText(MailSettings::defaultSubject(kind));

    // Signals are connected before the boxes are filled, so filling them runs the handlers too:
    // the encoding radio calls chooseEncoding, the user name sets "Login" and the server and port
    // load the plain-login choice. loadRemembered then sets "Login" and the plain-login box
    // explicitly, after those handlers have run.
    connectControls();
    connectComponent();
    loadStored();
    // Runs after loadStored, so the component's remembered settings, its sender name included,
    // take precedence over the stored texts.
    loadRemembered();
    fitToScreen();
}

// As tall as the form wants, but never past the screen: the message and
// status boxes give way first.
void MailScreen::fitToScreen()
{
    QSize size = sizeHint();
    if (const QScreen* shown = screen()) {
        const int titleBarRoom = 40;
        // For example, a form that wants 900 pixels on a screen with 800 available gets 760.
        size.setHeight(std::min(size.height(), shown->availableGeometry().height() - titleBarRoom));
    }
    // The minimum size hint wins over the screen cap, so the window never becomes smaller than the
    // form can lay out.
    resize(size.expandedTo(minimumSizeHint()));
}

// The settings group opens to the right of the form rather than above it:
// stacked, the window grew past the bottom of an 800-pixel-high screen and
// hid "Enviar".
void MailScreen::placeSettingsBesideTheForm()
{
    // A top layout that is not a box layout is left as the form designer built it.
    auto* main = qobject_cast<QBoxLayout*>(layout());
    if (!main)
        return;
    main->removeWidget(m_ui->fraConfig);
    auto* form = new QVBoxLayout;
    // Every remaining item moves into the new form column: nested layouts are added as layouts and
    // widgets and spacers as items, so nothing is lost when the top layout is rebuilt.
    while (main->count() > 0) {
        QLayoutItem* item = main->takeAt(0);
        if (QLayout* inner = item->layout())
            form->addLayout(inner);
        else
            form->addItem(item);
    }
    auto* settings = new QVBoxLayout;
    m_ui->fraConfig->setMinimumWidth(360);
    settings->addWidget(m_ui->fraConfig);
    settings->addStretch();
    auto* columns = new QHBoxLayout;
    // The stretch factor of 1 gives all the extra width to the form; the settings column keeps its
    // 360-pixel minimum and a stretch below it that pushes the group to the top.
    columns->addLayout(form, 1);
    columns->addLayout(settings);
    main->addLayout(columns);
}

MailScreen::~MailScreen()
{
    // The component first: its thread may still be reading the attachment.
    m_mail.reset();
    // Clears m_ownedAttachment afterwards, so running after closeEvent has already removed the
    // file does nothing.
    removeOwnedAttachment();
}

void MailScreen::setRecipient(const QString& name, const QString& address)
{
    m_ui->txtToName->setText(name);
    m_ui->txtTo->setText(address);
}

void MailScreen::setAttachment(const QString& paths)
{
    m_ui->txtAttach->setText(paths);
}

void MailScreen::setOwnedAttachment(const QString& path)
{
    // At most one owned file at a time: the previous one is deleted before the new path replaces
    // it, and the new path replaces any attachment text already shown.
    removeOwnedAttachment();
    m_ownedAttachment = path;
    setAttachment(QDir::toNativeSeparators(path));
}

void MailScreen::applyArgs(const QVariantMap& args)
{
    // Either key sets both boxes; a key that is missing gives an empty box.
    if (args.contains(screenkeys::toArg()) || args.contains(screenkeys::toNameArg()))
        setRecipient(args.value(screenkeys::toNameArg()).toString().trimmed(),
                     args.value(screenkeys::toArg()).toString().trimmed());
    if (args.contains(screenkeys::attachmentArg()))
        setAttachment(args.value(screenkeys::attachmentArg()).toString());
    // Handled after the plain attachment, so when both are given the owned file is the one shown.
    if (args.contains(ownedAttachmentArg()))
        setOwnedAttachment(args.value(ownedAttachmentArg()).toString());
}

void MailScreen::removeOwnedAttachment()
{
    if (m_ownedAttachment.isEmpty())
        return;
    const QFileInfo file(m_ownedAttachment);
    QFile::remove(file.absoluteFilePath());
    // The folder is removed only when its name starts with the owned-folder prefix, and rmdir
    // removes only an empty folder, so other files in it are left alone.
    if (file.dir().dirName().startsWith(kOwnedFolderPrefix))
        QDir().rmdir(file.absolutePath());
    m_ownedAttachment.clear();
}

void MailScreen::setMessageTexts(const QString& subject, const QString& message, const QString& attachments)
{
    m_ui->txtSubject->setText(subject);
    m_ui->txtMsg->setPlainText(message);
    m_ui->txtAttach->setText(attachments);
}

QString MailScreen::subjectText() const
{
    return m_ui->txtSubject->text();
}

QString MailScreen::messageText() const
{
    return m_ui->txtMsg->toPlainText();
}

QString MailScreen::attachmentText() const
{
    return m_ui->txtAttach->text().trimmed();
}

void MailScreen::showFailures(const QList<QStringList>& rows)
{
    // Each row becomes one tree item whose strings fill the columns in order; an empty list hides
    // both the list and its label.
    m_ui->lvFallidos->clear();
    for (const QStringList& row : rows)
        new QTreeWidgetItem(m_ui->lvFallidos, row);
    m_ui->lvFallidos->setVisible(!rows.isEmpty());
    m_ui->lblFallidos->setVisible(!rows.isEmpty());
}

void MailScreen::setHint(const QString& text)
{
    m_ui->lblHint->setText(text);
    // An empty text hides the hint and its icon, so clearing the hint also removes the icon.
    m_ui->lblHint->setVisible(!text.isEmpty());
    m_ui->lblHintIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(24, 24));
    m_ui->lblHintIcon->setVisible(!text.isEmpty());
}

void MailScreen::showPreviewButton(bool shown)
{
    m_ui->cmdPreview->setVisible(shown);
}

void MailScreen::connectControls()
{
    connect(m_ui->cmdOk, &QPushButton::clicked, m_ui->fraConfig, &QWidget::hide);
    connect(m_ui->cmdSend, &QPushButton::clicked, this, &MailScreen::cmdSend_Click);
    connect(m_ui->cmdExit, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->cmdStop, &QPushButton::clicked, this, &MailScreen::stopRun);
    connect(m_ui->cmdBrowse, &QPushButton::clicked, this, &MailScreen::browse);
    connect(m_ui->cmdPreview, &QPushButton::clicked, this, &MailScreen::preview);
    // Each radio button acts only when it is turned on, so switching encodings runs chooseEncoding
    // once instead of once per button.
    connect(m_ui->optEncodeType_0, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            chooseEncoding(0);
    });
    connect(m_ui->optEncodeType_1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            chooseEncoding(1);
    });
    connect(m_ui->txtUserName, &QLineEdit::textChanged, this, &MailScreen::followUserName);
    // "clicked" fires only on a user's click, so the warning is never shown when code ticks the
    // box; "toggled" also fires then and keeps the warning label in step.
    connect(m_ui->chkSinCifrar, &QCheckBox::clicked, this, &MailScreen::choosePlainLogin);
    connect(m_ui->chkSinCifrar, &QCheckBox::toggled, m_ui->lblSinCifrar, &QWidget::setVisible);
    connect(m_ui->txtServer, &QLineEdit::textChanged, this, &MailScreen::showPlainLoginChoice);
    connect(m_ui->txtPort, &QLineEdit::textChanged, this, &MailScreen::showPlainLoginChoice);
}

// A user name typed means the server wants a login: the "Login" box follows it.
void MailScreen::followUserName(const QString& userName)
{
    // "Login" is disabled under the non-MIME encoding (see chooseEncoding), and there it stays
    // unticked whatever is typed.
    if (m_ui->ckLogin->isEnabled())
        m_ui->ckLogin->setChecked(!userName.trimmed().isEmpty());
}

// Each server keeps its own choice: pointing the screen at another one
// shows what was chosen for that one.
void MailScreen::showPlainLoginChoice()
{
    // A port that is not a number reaches the lookup as 0.
    m_ui->chkSinCifrar->setChecked(
        SendMail::plainLoginChosenFor(m_ui->txtServer->text(), m_ui->txtPort->text().trimmed().toInt()));
}

void MailScreen::choosePlainLogin(bool chosen)
{
    // Unticking needs no warning; only a choice to send the password in clear does.
    if (!chosen)
        return;
    m_context.dialogs().warning(
        QStringLiteral("Con esta opción la contraseña del correo viajará sin cifrar hasta el servidor %1 y "
                       "cualquiera que vea la red podrá leerla. Úsela solo con un servidor de su propia red "
                       "que no ofrezca conexión cifrada.")
            .arg(m_ui->txtServer->text().trimmed()));
}

void MailScreen::connectComponent()
{
    // Every handler is tied to this screen as context, so the component's signals are delivered on
    // the window's thread even though the exchange runs on the component's thread.
    connect(m_mail.get(), &SendMail::Progress, this,
            [this](int percent) { m_ui->lblProgress->setText(QStringLiteral("%1% complete").arg(percent)); });
    connect(m_mail.get(), &SendMail::Status, this, &MailScreen::addStatus);
    connect(m_mail.get(), &SendMail::SendSuccesful, this, &MailScreen::onSucceeded);
    connect(m_mail.get(), &SendMail::SendFailed, this, &MailScreen::onFailed);
    connect(m_mail.get(), &SendMail::AddressRefused, this, [this] {
        // Only a run has rows to report; a refused address of a single message gives no
        // rowBounced.
        if (!m_runRows.isEmpty() && m_currentRow >= 0 && m_currentRow < m_runRows.size())
            emit rowBounced(m_currentRow);
    });
    connect(m_mail.get(), &SendMail::rowStarted, this, [this](int row, int total) {
        // The component counts rows from 1 while the screen counts them from 0: row 3 of 5 sets
        // m_currentRow to 2 and shows "3 de 5". The status list is cleared for each message.
        m_currentRow = row - 1;
        m_ui->lstStatus->clear();
        m_ui->lblRows->setText(QStringLiteral("%1 de %2").arg(row).arg(total));
    });
    connect(m_mail.get(), &SendMail::finished, this, &MailScreen::onFinished);
}

void MailScreen::loadStored()
{
    const MailStoredTexts stored = MailSettings::texts(m_kind);
    m_ui->txtFromName->setText(stored.senderName);
    // A user who has stored nothing yet keeps the greeting as the subject.
    if (!stored.subject.isEmpty())
        m_ui->txtSubject->setText(stored.subject);
    m_ui->txtMsg->setPlainText(stored.message);
    // A password that cannot be read leaves the box empty; passwordAvailable then asks for it at
    // send time.
    m_ui->txtPassword->setText(MailSettings::password(m_secrets).value_or(QString()));
}

void MailScreen::loadRemembered()
{
    // The component keeps its own sender name; the stored one stands where it has none.
    m_mail->setFromDisplayName(m_ui->txtFromName->text());
    // Turned on before the getters are read, so they return the settings the component has
    // remembered.
    m_mail->setPersistentSettings(true);
    m_ui->txtServer->setText(m_mail->smtpHost());
    m_ui->txtPopServer->setText(m_mail->popHost());
    m_ui->txtFrom->setText(m_mail->from());
    m_ui->txtFromName->setText(m_mail->fromDisplayName());
    m_ui->txtUserName->setText(m_mail->userName());
    m_ui->txtPort->setText(QString::number(m_mail->smtpPort()));
    (m_mail->encodeType() == 1 ? m_ui->optEncodeType_1 : m_ui->optEncodeType_0)->setChecked(true);
    // Settings kept before the login followed the user name said "no login" with a name typed.
    m_ui->ckLogin->setChecked(m_mail->useAuthentication() || !m_mail->userName().trimmed().isEmpty());
    m_ui->cboSeguridad->setCurrentIndex(m_mail->tls() == MailTls::Implicit ? 1 : 0);
    m_ui->txtCertificado->setText(m_mail->caFile());
    // setChecked emits no "clicked", so loading a plain-login choice shows no warning.
    m_ui->chkSinCifrar->setChecked(m_mail->allowPlainLogin());
}

void MailScreen::chooseEncoding(int type)
{
    // Encoding 1 unticks HTML, receipt and login and disables them along with the priority; the
    // priority keeps its selection. Encoding 0 only enables them again.
    const bool mime = type == 0;
    if (!mime)
        for (QCheckBox* box : {m_ui->ckHtml, m_ui->ckReceipt, m_ui->ckLogin})
            box->setChecked(false);
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_ui->cboPriority, m_ui->ckHtml, m_ui->ckReceipt, m_ui->ckLogin})
        control->setEnabled(mime);
}

void MailScreen::browse()
{
    // runGuarded reports a failure under this screen's name and the kBrowse action.
    runGuarded(m_context.dialogs(), m_screenName, kBrowse, [this] {
        const QStringList files = m_context.dialogs().openFileNames(
            QStringLiteral("Select File Attachment(s)"),
            QStringLiteral("All Files (*.*);;HTML Files (*.htm *.html *.shtml);;Images (*.bmp *.jpg *.gif)"),
            QString());
        for (const QString& file : files) {
            const QString current = m_ui->txtAttach->text();
            const QString path = QDir::toNativeSeparators(file);
            // Paths are joined with ';', the same delimiter applyProperties gives the component:
            // "a.pdf" plus a chosen "b.jpg" becomes "a.pdf;b.jpg".
            m_ui->txtAttach->setText(current.isEmpty() ? path : current + QLatin1Char(';') + path);
        }
    });
}

// The whole attachment text is passed as a single local file path.
void MailScreen::preview()
{
    // The associated program opens on its own; a file it cannot open is not reported.
    m_context.dialogs().openWithAssociatedProgram(QUrl::fromLocalFile(m_ui->txtAttach->text().trimmed()));
}

bool MailScreen::passwordAvailable()
{
    // The prompt is needed only when a login will be made with a user name and the password box is
    // empty; every other case counts as available.
    if (!m_ui->ckLogin->isChecked() || m_ui->txtUserName->text().trimmed().isEmpty() ||
        !m_ui->txtPassword->text().isEmpty())
        return true;
    // No password kept for this user (or no credential store): ask for it now.
    const std::optional<QString> typed = m_context.dialogs().askText(
        QStringLiteral("Password"),
        QStringLiteral("Contraseña del correo de %1:").arg(m_ui->txtUserName->text().trimmed()), true);
    // Cancelling and an empty answer both stop the send.
    if (!typed || typed->isEmpty())
        return false;
    // Written into the box, so the next send does not ask again and storeOnClose stores it.
    m_ui->txtPassword->setText(*typed);
    return true;
}

QString MailScreen::applyProperties()
{
    bool portOk = false;
    // "abc", "0" and "70000" are all rejected, and the port is checked before any password prompt
    // appears.
    const int port = m_ui->txtPort->text().trimmed().toInt(&portOk);
    if (!portOk || port < 1 || port > 65535)
        return QStringLiteral("El Puerto Saliente debe ser un número entero entre 1 y 65535.");
    if (!passwordAvailable())
        return QStringLiteral("Falta la contraseña del correo: no se envió.");
    SendMail& mail = *m_mail;
    // Every property is set again on each send, so nothing left over from an earlier send stays in
    // the component.
    mail.setSmtpHostValidation(0);
    mail.setEmailAddressValidation(1);
    // Matches the ';' that browse uses to join attachment paths.
    mail.setDelimiter(QStringLiteral(";"));
    mail.setSmtpHost(m_ui->txtServer->text());
    mail.setFrom(m_ui->txtFrom->text());
    mail.setFromDisplayName(m_ui->txtFromName->text());
    mail.setRecipient(m_ui->txtTo->text());
    mail.setRecipientDisplayName(m_ui->txtToName->text());
    mail.setReplyToAddress(m_ui->txtFrom->text());
    mail.setSubject(m_ui->txtSubject->text());
    mail.setMessage(m_ui->txtMsg->toPlainText());
    mail.setAttachment(m_ui->txtAttach->text().trimmed());
    mail.setAsHtml(m_ui->ckHtml->isChecked());
    mail.setContentBase(QString());
    mail.setEncodeType(m_ui->optEncodeType_1->isChecked() ? 1 : 0);
    mail.setPriority(priorityOf(m_ui->cboPriority->currentIndex()));
    mail.setReceipt(m_ui->ckReceipt->isChecked());
    mail.setUseAuthentication(m_ui->ckLogin->isChecked());
    mail.setUsePopAuthentication(m_ui->ckPopLogin->isChecked());
    mail.setUserName(m_ui->txtUserName->text());
    mail.setPassword(m_ui->txtPassword->text());
    mail.setPopHost(m_ui->txtPopServer->text());
    mail.setMaxRecipients(100);
    mail.setSmtpPort(port);
    mail.setTls(m_ui->cboSeguridad->currentIndex() == 1 ? MailTls::Implicit : MailTls::Automatic);
    mail.setCaFile(m_ui->txtCertificado->text().trimmed());
    mail.setAllowPlainLogin(m_ui->chkSinCifrar->isChecked());
    // An empty string means the component is ready and the send can start.
    return {};
}

void MailScreen::beginSend(int rows)
{
    m_ui->cmdSend->setEnabled(false);
    m_ui->lstStatus->clear();
    m_ui->lblRows->clear();
    // A single message has nothing to stop, so "Stop" is shown only for two or more rows.
    m_ui->cmdStop->setVisible(rows > 1);
    m_runFailures.clear();
    showFailures({});
    setCursor(Qt::BusyCursor);
    // The warning goes to the status list, which has just been cleared, so it is the first status
    // line of this send.
    if (m_ui->chkSinCifrar->isChecked() && m_ui->ckLogin->isChecked())
        addStatus(QStringLiteral("Atención: la contraseña se envía sin cifrar a este servidor."));
}

void MailScreen::cmdSend_Click()
{
    // Clicks that arrive while sending are ignored rather than queued.
    if (isSending())
        return;
    const QString problem = applyProperties();
    if (!problem.isEmpty())
        return refuse(problem, 1);
    // Clearing the rows makes the outcome handlers treat this as a single message, not a run.
    m_runRows.clear();
    beginSend(1);
    m_mail->send();
}

void MailScreen::sendToEach(const QList<MailRecipient>& rows)
{
    if (isSending())
        return;
    QList<MailRecipient> addressed;
    // Addresses and names are trimmed and rows with a blank address are dropped; card id and
    // unsubscribe token are kept as they are.
    for (const MailRecipient& row : rows)
        if (!row.address.trimmed().isEmpty())
            addressed.append({row.address.trimmed(), row.displayName.trimmed(), row.cardId, row.unsubscribeToken});
    // Nothing to send: the method returns without emitting sendEnded.
    if (addressed.isEmpty())
        return;
    const QString problem = applyProperties();
    // A refused run counts every addressed row: four rows with a bad port add 4 to the failures.
    if (!problem.isEmpty())
        return refuse(problem, int(addressed.size()));
    // Stored before the send starts, because onFailed and onFinished read the rows by
    // m_currentRow.
    m_runRows = addressed;
    beginSend(int(addressed.size()));
    m_mail->sendToEach(addressed);
}

void MailScreen::stopRun()
{
    // Disabling "Stop" keeps the user from stopping twice; onFinished enables it again for the
    // next run.
    m_mail->stop();
    m_ui->cmdStop->setEnabled(false);
}

bool MailScreen::isSending() const
{
    return m_mail->isSending();
}

// A send that cannot begin (bad port, no password) fails like one the
// server refused: said on the screen, counted once per message not sent.
void MailScreen::refuse(const QString& why, int rows)
{
    m_ui->lstStatus->clear();
    addStatus(why);
    // The same wording onFailed uses, so a send that never started reads like one the server
    // refused.
    m_ui->lblError->setText(QStringLiteral("Error de envio(s): \r\n") + why);
    m_ui->lblProgress->clear();
    addUpTo(m_failed, rows);
    m_ui->lblerr->setText(QString::number(m_failed));
    // Only sendEnded: no rowEnded or runEnded, because no row was tried.
    emit sendEnded();
}

// In a run the outcome is said once it has ended; a single message says it at once.
void MailScreen::onSucceeded()
{
    m_ui->lblProgress->clear();
    addUpTo(m_sent, 1);
    m_ui->lblCount->setText(QString::number(m_sent));
    // In a run the result per row goes to the opener through rowEnded, and onFinished writes the
    // summary on the screen.
    if (!m_runRows.isEmpty()) {
        emit rowEnded(m_currentRow, true, QString());
        return;
    }
    m_ui->lblError->setText(QStringLiteral("Envio Exitoso!"));
    // Only a single message that was sent removes the owned file; after a failure it is kept for
    // another try.
    removeOwnedAttachment();
}

void MailScreen::onFailed(const QString& explanation)
{
    m_ui->lblProgress->clear();
    addUpTo(m_failed, 1);
    m_ui->lblerr->setText(QString::number(m_failed));
    // The row is recorded as display name, address and reason, the columns later shown by
    // showFailures.
    if (!m_runRows.isEmpty() && m_currentRow >= 0 && m_currentRow < m_runRows.size()) {
        const MailRecipient& row = m_runRows[m_currentRow];
        m_runFailures.append({row.displayName, row.address, explanation});
        emit rowEnded(m_currentRow, false, explanation);
        return;
    }
    m_ui->lblError->setText(QStringLiteral("Error de envio(s): \r\n") + explanation);
}

void MailScreen::onFinished(int sent, int failed, bool stopped)
{
    const bool run = !m_runRows.isEmpty();
    if (run) {
        const int total = int(m_runRows.size());
        // Rows after the current one are recorded as not sent only when the run was stopped: with
        // 5 rows, stopped at row 1, rows 2, 3 and 4 are added.
        for (int row = std::max(0, m_currentRow + 1); stopped && row < total; ++row)
            m_runFailures.append({m_runRows[row].displayName, m_runRows[row].address,
                                  QStringLiteral("No se envió: el envío se detuvo antes.")});
        // With 3 of 5 sent the text reads "No se enviaron 2 de 5 correos."
        m_ui->lblError->setText(
            sent == total ? QStringLiteral("Envio Exitoso!")
                          : QStringLiteral("Error de envio(s): \r\nNo se enviaron %1 de %2 correos.")
                                .arg(total - sent)
                                .arg(total));
        showFailures(m_runFailures);
        m_runRows.clear();
    }
    // Resetting the row to -1 makes late component signals find no row to report.
    m_currentRow = -1;
    // Shows the host that the component holds once the send is over.
    m_ui->txtServer->setText(m_mail->smtpHost());
    unsetCursor();
    m_ui->cmdSend->setEnabled(true);
    m_ui->cmdStop->hide();
    // The button is hidden and enabled again, so the next run starts with a usable "Stop".
    m_ui->cmdStop->setEnabled(true);
    // runEnded comes before sendEnded, so an opener reacting to both has the run's totals first.
    if (run)
        emit runEnded(sent, failed, stopped);
    emit sendEnded();
}

void MailScreen::addStatus(const QString& line)
{
    m_ui->lstStatus->addItem(line);
    m_ui->lstStatus->scrollToBottom();
    m_ui->lstStatus->clearSelection();
}

void MailScreen::storeOnClose()
{
    // m_stored makes this run once per screen even if closeEvent is called more than once.
    if (m_stored)
        return;
    m_stored = true;
    MailSettings::storeTexts(m_kind,
                             {m_ui->txtSubject->text(), m_ui->txtMsg->toPlainText(), m_ui->txtFromName->text()});
    // A failed store of an empty password is not reported; a non-empty password that cannot be
    // kept is.
    if (!MailSettings::storePassword(m_secrets, m_ui->txtPassword->text()) &&
        !m_ui->txtPassword->text().isEmpty())
        m_context.dialogs().warning(QStringLiteral(
            "No hay un almacén de contraseñas del sistema disponible: la contraseña del correo "
            "no se guardó y se pedirá en el próximo envío."));
}

void MailScreen::closeEvent(QCloseEvent* event)
{
    storeOnClose();
    // A run still going ends after its current message; the component goes with the screen.
    m_mail->stop();
    // The counters start again from 0 if the same screen object is shown again.
    m_sent = 0;
    m_failed = 0;
    removeOwnedAttachment();
    event->accept();
}

} // namespace kavuro

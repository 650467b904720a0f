#include "MailScreen.h"

#include "Dialogs.h"
#include "ErrorReports.h"
#include "MailSettings.h"
#include "ScreenContext.h"
#include "SendMail.h"
#include "ui_MailScreen.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QDir>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QUrl>

namespace kavuro {

namespace {

const QString kSend = QStringLiteral("cmdSend_Click");
const QString kBrowse = QStringLiteral("cmdBrowse_Click");
const QString kDefaultSubject = QStringLiteral("Bienvenido a Monedero Kavuro!");
// The counters are shown as 16-bit numbers; they stop at the top instead of wrapping.
constexpr int kCounterTop = 32767;

int priorityOf(int comboIndex)
{
    static const int values[] = {3, 1, 5};
    return comboIndex >= 0 && comboIndex < 3 ? values[comboIndex] : 3;
}

void addUpTo(int& counter, int amount)
{
    counter = std::min(kCounterTop, counter + amount);
}

} // namespace

MailScreen::MailScreen(ScreenContext& context, SecretStore& secrets, const QString& screenName,
                       QWidget* parent)
    : ChildScreen(context, parent, Qt::Window), m_ui(std::make_unique<Ui::MailScreen>()),
      m_mail(std::make_unique<SendMail>()), m_secrets(secrets), m_screenName(screenName)
{
    m_ui->setupUi(this);
    auto* bar = new QMenuBar(this);
    QAction* config = bar->addAction(QStringLiteral("Configuración"));
    config->setObjectName(QStringLiteral("mnuConfig"));
    connect(config, &QAction::triggered, m_ui->fraConfig, &QWidget::show);
    layout()->setMenuBar(bar);
    placeSettingsBesideTheForm();

    m_ui->fraConfig->hide();
    m_ui->txtPopServer->hide();
    m_ui->fraOptions->hide();
    m_ui->cmdStop->hide();
    m_ui->cmdPreview->hide();
    m_ui->lblHint->hide();
    m_ui->lblHintIcon->hide();
    m_ui->cboPriority->addItems({QStringLiteral("Normal"), QStringLiteral("High"), QStringLiteral("Low")});
    m_ui->cboPriority->setCurrentIndex(0);
    m_ui->ckLogin->setChecked(true);
    m_ui->txtSubject->setText(kDefaultSubject);

    connectControls();
    connectComponent();
    loadStored();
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
        size.setHeight(std::min(size.height(), shown->availableGeometry().height() - titleBarRoom));
    }
    resize(size.expandedTo(minimumSizeHint()));
}

// The settings group opens to the right of the form rather than above it:
// stacked, the window grew past the bottom of an 800-pixel-high screen and
// hid "Enviar".
void MailScreen::placeSettingsBesideTheForm()
{
    auto* main = qobject_cast<QBoxLayout*>(layout());
    if (!main)
        return;
    main->removeWidget(m_ui->fraConfig);
    auto* form = new QVBoxLayout;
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
    columns->addLayout(form, 1);
    columns->addLayout(settings);
    main->addLayout(columns);
}

MailScreen::~MailScreen() = default;

void MailScreen::setRecipient(const QString& name, const QString& address)
{
    m_ui->txtToName->setText(name);
    m_ui->txtTo->setText(address);
}

void MailScreen::setAttachment(const QString& paths)
{
    m_ui->txtAttach->setText(paths);
}

void MailScreen::setHint(const QString& text)
{
    m_ui->lblHint->setText(text);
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
    connect(m_ui->optEncodeType_0, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            chooseEncoding(0);
    });
    connect(m_ui->optEncodeType_1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            chooseEncoding(1);
    });
}

void MailScreen::connectComponent()
{
    connect(m_mail.get(), &SendMail::Progress, this,
            [this](int percent) { m_ui->lblProgress->setText(QStringLiteral("%1% complete").arg(percent)); });
    connect(m_mail.get(), &SendMail::Status, this, &MailScreen::addStatus);
    connect(m_mail.get(), &SendMail::SendSuccesful, this, &MailScreen::onSucceeded);
    connect(m_mail.get(), &SendMail::SendFailed, this, &MailScreen::onFailed);
    connect(m_mail.get(), &SendMail::rowStarted, this, [this](int row, int total) {
        m_ui->lstStatus->clear();
        m_ui->lblRows->setText(QStringLiteral("%1 de %2").arg(row).arg(total));
    });
    connect(m_mail.get(), &SendMail::finished, this, &MailScreen::onFinished);
}

void MailScreen::loadStored()
{
    const MailStoredTexts stored = MailSettings::texts();
    m_ui->txtFromName->setText(stored.senderName);
    // A user who has stored nothing yet keeps the greeting as the subject.
    if (!stored.subject.isEmpty())
        m_ui->txtSubject->setText(stored.subject);
    m_ui->txtMsg->setPlainText(stored.message);
    m_ui->txtPassword->setText(MailSettings::password(m_secrets).value_or(QString()));
}

void MailScreen::loadRemembered()
{
    // The component keeps its own sender name; the stored one stands where it has none.
    m_mail->setFromDisplayName(m_ui->txtFromName->text());
    m_mail->setPersistentSettings(true);
    m_ui->txtServer->setText(m_mail->smtpHost());
    m_ui->txtPopServer->setText(m_mail->popHost());
    m_ui->txtFrom->setText(m_mail->from());
    m_ui->txtFromName->setText(m_mail->fromDisplayName());
    m_ui->txtUserName->setText(m_mail->userName());
    m_ui->txtPort->setText(QString::number(m_mail->smtpPort()));
    (m_mail->encodeType() == 1 ? m_ui->optEncodeType_1 : m_ui->optEncodeType_0)->setChecked(true);
    m_ui->ckLogin->setChecked(m_mail->useAuthentication());
}

void MailScreen::chooseEncoding(int type)
{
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
    runGuarded(m_context.dialogs(), m_screenName, kBrowse, [this] {
        const QStringList files = m_context.dialogs().openFileNames(
            QStringLiteral("Select File Attachment(s)"),
            QStringLiteral("All Files (*.*);;HTML Files (*.htm *.html *.shtml);;Images (*.bmp *.jpg *.gif)"),
            QString());
        for (const QString& file : files) {
            const QString current = m_ui->txtAttach->text();
            const QString path = QDir::toNativeSeparators(file);
            m_ui->txtAttach->setText(current.isEmpty() ? path : current + QLatin1Char(';') + path);
        }
    });
}

void MailScreen::preview()
{
    // The associated program opens on its own; a file it cannot open is not reported.
    m_context.dialogs().openWithAssociatedProgram(QUrl::fromLocalFile(m_ui->txtAttach->text().trimmed()));
}

bool MailScreen::passwordAvailable()
{
    if (!m_ui->ckLogin->isChecked() || m_ui->txtUserName->text().trimmed().isEmpty() ||
        !m_ui->txtPassword->text().isEmpty())
        return true;
    // No password kept for this user (or no credential store): ask for it now.
    const std::optional<QString> typed = m_context.dialogs().askText(
        QStringLiteral("Password"),
        QStringLiteral("Contraseña del correo de %1:").arg(m_ui->txtUserName->text().trimmed()), true);
    if (!typed || typed->isEmpty())
        return false;
    m_ui->txtPassword->setText(*typed);
    return true;
}

QString MailScreen::applyProperties()
{
    bool portOk = false;
    const int port = m_ui->txtPort->text().trimmed().toInt(&portOk);
    if (!portOk || port < 1 || port > 65535)
        return QStringLiteral("El Puerto Saliente debe ser un número entero entre 1 y 65535.");
    if (!passwordAvailable())
        return QStringLiteral("Falta la contraseña del correo: no se envió.");
    SendMail& mail = *m_mail;
    mail.setSmtpHostValidation(0);
    mail.setEmailAddressValidation(1);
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
    return {};
}

void MailScreen::beginSend(int rows)
{
    m_ui->cmdSend->setEnabled(false);
    m_ui->lstStatus->clear();
    m_ui->lblRows->clear();
    m_ui->cmdStop->setVisible(rows > 1);
    setCursor(Qt::BusyCursor);
}

void MailScreen::cmdSend_Click()
{
    if (isSending())
        return;
    const QString problem = applyProperties();
    if (!problem.isEmpty())
        return refuse(problem, 1);
    beginSend(1);
    m_mail->send();
}

void MailScreen::sendToEach(const QList<MailRecipient>& rows)
{
    if (isSending())
        return;
    QList<MailRecipient> addressed;
    for (const MailRecipient& row : rows)
        if (!row.address.trimmed().isEmpty())
            addressed.append({row.address.trimmed(), row.displayName.trimmed()});
    if (addressed.isEmpty())
        return;
    const QString problem = applyProperties();
    if (!problem.isEmpty())
        return refuse(problem, int(addressed.size()));
    beginSend(int(addressed.size()));
    m_mail->sendToEach(addressed);
}

void MailScreen::stopRun()
{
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
    m_ui->lblError->setText(QStringLiteral("Error de envio(s): \r\n") + why);
    m_ui->lblProgress->clear();
    addUpTo(m_failed, rows);
    m_ui->lblerr->setText(QString::number(m_failed));
    emit sendEnded();
}

void MailScreen::onSucceeded()
{
    m_ui->lblError->setText(QStringLiteral("Envio Exitoso!"));
    m_ui->lblProgress->clear();
    addUpTo(m_sent, 1);
    m_ui->lblCount->setText(QString::number(m_sent));
}

void MailScreen::onFailed(const QString& explanation)
{
    m_ui->lblError->setText(QStringLiteral("Error de envio(s): \r\n") + explanation);
    m_ui->lblProgress->clear();
    addUpTo(m_failed, 1);
    m_ui->lblerr->setText(QString::number(m_failed));
}

void MailScreen::onFinished()
{
    m_ui->txtServer->setText(m_mail->smtpHost());
    unsetCursor();
    m_ui->cmdSend->setEnabled(true);
    m_ui->cmdStop->hide();
    m_ui->cmdStop->setEnabled(true);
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
    if (m_stored)
        return;
    m_stored = true;
    MailSettings::storeTexts(
        {m_ui->txtSubject->text(), m_ui->txtMsg->toPlainText(), m_ui->txtFromName->text()});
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
    m_sent = 0;
    m_failed = 0;
    event->accept();
}

} // namespace kavuro

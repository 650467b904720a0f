#pragma once

#include "ChildScreen.h"
#include "MailRequest.h"
#include "MailSettings.h"

#include <QList>
#include <memory>

namespace Ui {
class MailScreen;
}

namespace kavuro {

class SecretStore;

// An argument of the mail screens: the path of a file made for this one
// mail, which the screen removes once sent or abandoned.
inline QString ownedAttachmentArg()
{
    return QStringLiteral("AdjuntoPropio");
}
class SendMail;

// A new empty file in a folder of its own in the system's temporary folder,
// both readable by this user only (a holder's statement or data, to be
// mailed as an owned attachment). Throws AppError.
QString newPrivateFile(const QString& folderPattern, const QString& fileName);

// The common sending screen: a recipient, a subject, a message and its
// attachments, the SMTP settings under "Configuración", and a send with its
// progress, status lines and counters. One SendMail per open screen; the
// exchange runs on the component's thread, so the window never waits on it.
// Subject and message are kept per kind of mail in the per-user settings,
// the password only in the credential store. With a user name the screen
// logs in, over an encrypted connection unless sending the password in
// clear was chosen for the server.
class MailScreen : public ChildScreen
{
    Q_OBJECT

public:
    // `screenName` names the screen in error reports ("frmEnviaEmail", …).
    MailScreen(ScreenContext& context, SecretStore& secrets, const QString& screenName, MailKind kind,
               QWidget* parent = nullptr);
    ~MailScreen() override;

    void setRecipient(const QString& name, const QString& address);
    void setAttachment(const QString& paths);
    // An attachment made for this mail alone (a holder's statement): it is
    // the screen's, removed once sent or when the screen closes.
    void setOwnedAttachment(const QString& path);
    // The opener's arguments (screenkeys: recipient, attachment, …).
    virtual void applyArgs(const QVariantMap& args);

    // "Enviar": one message to the recipient boxes.
    void cmdSend_Click();
    // One message per row, in order, with the screen's subject, message and
    // attachments; rows without an address are left out. Ignored while a
    // send is running.
    void sendToEach(const QList<MailRecipient>& rows);
    // Ends a run after the message being sent now.
    void stopRun();
    bool isSending() const;

    int sentCount() const { return m_sent; }
    int failedCount() const { return m_failed; }

Q_SIGNALS:
    // A send or run has ended (also one refused before it began).
    void sendEnded();
    // The message to the row-th row (from 0) of a run went or failed.
    void rowEnded(int row, bool sent, const QString& explanation);
    // The server refused the row-th row's address for good (before its rowEnded).
    void rowBounced(int row);
    // A run has ended: every row tried, or stopped.
    void runEnded(int sent, int failed, bool stopped);

protected:
    void closeEvent(QCloseEvent* event) override;
    // The hint line at the top and whether "Ver Reporte" is offered.
    void setHint(const QString& text);
    void showPreviewButton(bool shown);
    void setMessageTexts(const QString& subject, const QString& message, const QString& attachments);
    QString subjectText() const;
    QString messageText() const;
    QString attachmentText() const;
    // The rows a run could not send, with the reason, shown under the status.
    void showFailures(const QList<QStringList>& rows);

private:
    void loadStored();
    void loadRemembered();
    void placeSettingsBesideTheForm();
    void fitToScreen();
    void connectControls();
    void connectComponent();
    void chooseEncoding(int type);
    void browse();
    void preview();
    // Copies the boxes into the component; the reason when they cannot be sent.
    QString applyProperties();
    bool passwordAvailable();
    void beginSend(int rows);
    void refuse(const QString& why, int rows);
    void onSucceeded();
    void onFailed(const QString& explanation);
    void onFinished(int sent, int failed, bool stopped);
    void followUserName(const QString& userName);
    void choosePlainLogin(bool chosen);
    void showPlainLoginChoice();
    void removeOwnedAttachment();
    void addStatus(const QString& line);
    void storeOnClose();

    std::unique_ptr<Ui::MailScreen> m_ui;
    std::unique_ptr<SendMail> m_mail;
    SecretStore& m_secrets;
    QString m_screenName;
    MailKind m_kind;
    QString m_ownedAttachment;
    QList<MailRecipient> m_runRows;
    QList<QStringList> m_runFailures;
    int m_currentRow = -1;
    int m_sent = 0;
    int m_failed = 0;
    bool m_stored = false;
};

} // namespace kavuro

#pragma once

#include "ChildScreen.h"
#include "MailRequest.h"

#include <QList>
#include <memory>

namespace Ui {
class MailScreen;
}

namespace kavuro {

class SecretStore;
class SendMail;

// The common sending screen: a recipient, a subject, a message and its
// attachments, the SMTP settings under "Configuración", and a send with its
// progress, status lines and counters. One SendMail per open screen; the
// exchange runs on the component's thread, so the window never waits on it.
// Subject, message and sender name are kept in the per-user settings, the
// password only in the credential store.
class MailScreen : public ChildScreen
{
    Q_OBJECT

public:
    // `screenName` names the screen in error reports ("frmEnviaEmail", …).
    MailScreen(ScreenContext& context, SecretStore& secrets, const QString& screenName,
               QWidget* parent = nullptr);
    ~MailScreen() override;

    void setRecipient(const QString& name, const QString& address);
    void setAttachment(const QString& paths);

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

protected:
    void closeEvent(QCloseEvent* event) override;
    // The hint line at the top and whether "Ver Reporte" is offered.
    void setHint(const QString& text);
    void showPreviewButton(bool shown);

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
    void onFinished();
    void addStatus(const QString& line);
    void storeOnClose();

    std::unique_ptr<Ui::MailScreen> m_ui;
    std::unique_ptr<SendMail> m_mail;
    SecretStore& m_secrets;
    QString m_screenName;
    int m_sent = 0;
    int m_failed = 0;
    bool m_stored = false;
};

} // namespace kavuro

/*
 * Builds a card holder's statement for a chosen period and hands it to a report e-mail screen.
 * Typing in the card number, name or e-mail box reruns a prefix search that refills the holder
 * list. Double-clicking a holder copies its serial, name and address into the send fields. Sending
 * writes the statement to a new file and opens the mail screen with that file as its owned
 * attachment. A file that never reaches that screen is deleted here, together with its folder.
 */
#include "frmEmailMovimientos.h"

#include "CardStatement.h"
#include "Database.h"
#include "ErrorReports.h"
#include "ScreenContext.h"
#include "Errors.h"
#include "MailScreen.h"
#include "ScreenKeys.h"
#include "ui_frmEmailMovimientos.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QStyle>

namespace kavuro {

namespace {

const QString kScreen = QStringLiteral("frmEmailMovimientos");

} // namespace

frmEmailMovimientos::frmEmailMovimientos(ScreenContext& context, QWidget* parent)
    : ChildScreen(context, parent), m_ui(std::make_unique<Ui::frmEmailMovimientos>())
{
    m_ui->setupUi(this);
    // Keeps the chosen holder's card serial for the statement writer without showing it.
    m_ui->txtSerial->hide();
    m_ui->lblHintIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(24, 24));
    const QDateTime now = context.now();
    // With the 36th line below, the default period runs from the first of the current month to
    // tomorrow: on the 15th of a month, the 1st to the 16th.
    m_ui->DTPicker1->setDate(QDate(now.date().year(), now.date().month(), 1));
    m_ui->DTPicker2->setDate(now.addDays(1).date());

    using Field = CardRepository::SearchField;
    // Each keystroke starts a new search. The third argument is the procedure name given to
    // runGuarded with any error.
    connect(m_ui->txtCodigo, &QLineEdit::textChanged, this, [this](const QString& text) {
        search(Field::CardSerial, text, QStringLiteral("txtCodigo_Change"));
    });
    connect(m_ui->TxtName, &QLineEdit::textChanged, this, [this](const QString& text) {
        search(Field::FirstName, text, QStringLiteral("TxtName_Change"));
    });
    connect(m_ui->txtEmail, &QLineEdit::textChanged, this,
            [this](const QString& text) { search(Field::Email, text, QStringLiteral("txtEmail_Change")); });
    connect(m_ui->lv1, &QTreeWidget::itemDoubleClicked, this, &frmEmailMovimientos::chooseHolder);
    connect(m_ui->cmdSendEmail, &QPushButton::clicked, this, &frmEmailMovimientos::cmdSendEmail_Click);
    // While open, only the fifth toolbar button is on; closeEvent turns all of them off again.
    SetToolbarButtons(false, false, false, false, true);
}

frmEmailMovimientos::~frmEmailMovimientos() = default;

void frmEmailMovimientos::CommandPass(const QString& srcPerformWhat)
{
    if (srcPerformWhat == QLatin1String("Cerrar"))
        close();
}

void frmEmailMovimientos::closeEvent(QCloseEvent* event)
{
    SetToolbarButtons(false, false, false, false, false);
    event->accept();
}

void frmEmailMovimientos::search(CardRepository::SearchField field, const QString& text,
                                 const QString& procedure)
{
    // A failing query is handled by runGuarded, so a keystroke never leaves an exception in the
    // slot.
    runGuarded(m_context.dialogs(), kScreen, procedure, [&] {
        const QList<Card> rows = CardRepository(m_context.data()).startingWith(field, text);
        // Cleared only after the query returned, so a failed search keeps the previous list.
        m_ui->lv1->clear();
        // Columns follow the order chooseHolder reads (1 serial, 2 name, 3 e-mail); a card without
        // ID shows 0.
        for (const Card& row : rows)
            new QTreeWidgetItem(m_ui->lv1, {QString::number(row.ID.value_or(0)), row.CardSerial,
                                            row.FirstName + QLatin1Char(' ') + row.LastName, row.Email});
    });
}

void frmEmailMovimientos::chooseHolder()
{
    const QTreeWidgetItem* item = m_ui->lv1->currentItem();
    if (!item)
        return;
    // With nothing selected the send fields keep their previous holder.
    m_ui->txtSerial->setText(item->text(1));
    m_ui->txtNameSend->setText(item->text(2));
    m_ui->txtEmailSend->setText(item->text(3));
}

void frmEmailMovimientos::cmdSendEmail_Click()
{
    // Without a chosen name and address nothing is written and no message is shown.
    if (m_ui->txtNameSend->text().isEmpty() || m_ui->txtEmailSend->text().isEmpty())
        return;
    QString path;
    const bool made = runGuarded(m_context.dialogs(), kScreen, QStringLiteral("cmdSendEmail_Click"), [&] {
        path = newPrivateFile(QStringLiteral("kavuro-estado-XXXXXX"), QStringLiteral("pdftempfile.pdf"));
        writeCardStatement(m_context.data(), m_ui->txtSerial->text(), m_ui->DTPicker1->date(),
                           m_ui->DTPicker2->date(), m_context.now().date(), path);
        // The writer may have replaced the file rather than written into it.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A window of its own for this holder and this file.
        OpenScreen(screenkeys::reportEmail(), {{screenkeys::toNameArg(), m_ui->txtNameSend->text()},
                                               {screenkeys::toArg(), m_ui->txtEmailSend->text()},
                                               {ownedAttachmentArg(), path}});
        // An empty path marks the file as handed over, so the cleanup below leaves it alone. If
        // OpenScreen or the writer throws, path still names the file and it is removed.
        path.clear();
    });
    // Not handed to a mail screen: nobody else will remove it.
    if (!made && !path.isEmpty()) {
        QFile::remove(path);
        // QDir::rmdir removes only an empty folder, so the folder goes only once its single file
        // is gone.
        QDir().rmdir(QFileInfo(path).absolutePath());
    }
}

} // namespace kavuro

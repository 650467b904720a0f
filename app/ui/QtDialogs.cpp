/*
 * Implements Dialogs with Qt's standard dialogs, each modal and parented to the window active at
 * the call. Messages and choices are logged under kavuro.dialogs before they show, and they are
 * widened so their titles fit. The program's icon and button enums are mapped to Qt's and back.
 * Filters in the "Name|pattern|" form are rewritten as Qt filter lists. installSpanishTranslation
 * loads Qt's Spanish texts for the standard buttons.
 */
#include "QtDialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QPrintDialog>
#include <QPrinter>
#include <QTranslator>

Q_LOGGING_CATEGORY(lcDialogs, "kavuro.dialogs")

namespace kavuro {

namespace {

QWidget* activeParent()
{
    // This is null when no window of the program is active, and the dialog then opens as a
    // top-level window.
    return QApplication::activeWindow();
}

QMessageBox::Icon toQt(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Critical:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::None:
        break;
    }
    // MessageIcon::None falls out of the switch and gets no icon.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons toQt(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok:
        return QMessageBox::Ok;
    case MessageButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    // Ok is the fallback for any value outside the enum.
    return QMessageBox::Ok;
}

DialogAnswer fromQt(int button)
{
    switch (button) {
    case QMessageBox::Yes:
        return DialogAnswer::Yes;
    case QMessageBox::No:
        return DialogAnswer::No;
    case QMessageBox::Cancel:
        return DialogAnswer::Cancel;
    default:
        // Every other button, Ok among them, is reported as Ok.
        return DialogAnswer::Ok;
    }
}

// Turns "Nombre (*.ext)|*.ext|" filters into Qt's "Nombre (*.ext)" form.
QString qtFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|', Qt::SkipEmptyParts);
    QStringList entries;
    // Parts are read in name and pattern pairs: "Texto|*.txt|" gives "Texto (*.txt)". A name that
    // already contains "(" is kept as it is, and an unpaired last part is dropped. The pairs are
    // joined with ";;".
    for (int i = 0; i + 1 < parts.size(); i += 2)
        entries << (parts[i].contains(u'(') ? parts[i]
                                            : QStringLiteral("%1 (%2)").arg(parts[i], parts[i + 1]));
    // With no complete pair, the filter is passed to Qt unchanged.
    return entries.isEmpty() ? filter : entries.join(QStringLiteral(";;"));
}

// A message box is as narrow as its text; a window manager then cuts a long
// title short. Make room for the title and the title bar's buttons.
int titleWidth(const QString& title)
{
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    // Adds 160 pixels to the bold title's width, as room for the title bar's buttons.
    return QFontMetrics(titleFont).horizontalAdvance(title) + 160;
}

void fitTitle(QMessageBox& box)
{
    // A spacer in a new bottom row, spanning every column, sets the box's minimum width. If the
    // box's layout is not a grid, the box is left as it is.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(
            new QSpacerItem(titleWidth(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
            grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

DialogAnswer QtDialogs::message(const QString& text, MessageIcon icon, const QString& title,
                                MessageButtons buttons)
{
    // Each message is logged with its title before it shows, so the log records what the user was
    // told.
    qCInfo(lcDialogs).noquote() << title << "|" << text;
    QMessageBox box(toQt(icon), title, text, toQt(buttons), activeParent());
    fitTitle(box);
    return fromQt(box.exec());
}

QString QtDialogs::openFileName(const QString& title, const QString& filter, const QString& folder)
{
    return QFileDialog::getOpenFileName(activeParent(), title, folder, qtFilter(filter));
}

QStringList QtDialogs::openFileNames(const QString& title, const QString& filter, const QString& folder)
{
    return QFileDialog::getOpenFileNames(activeParent(), title, folder, qtFilter(filter));
}

QString QtDialogs::saveFileName(const QString& title, const QString& filter, const QString& folder)
{
    // The caller asks before replacing a file, after adding its default extension.
    return QFileDialog::getSaveFileName(activeParent(), title, folder, qtFilter(filter), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

std::optional<QString> QtDialogs::choosePrinter(const QString& current)
{
    QPrinter printer;
    // A printer name that was passed in is preselected. An empty name leaves the printer QPrinter
    // chooses by itself.
    if (!current.isEmpty())
        printer.setPrinterName(current);
    QPrintDialog dialog(&printer, activeParent());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Returns the printer picked in the dialog, which may differ from current.
    return printer.printerName();
}

std::optional<int> QtDialogs::askChoice(const QString& title, const QString& text, const QStringList& options)
{
    qCInfo(lcDialogs).noquote() << title << "|" << text;
    // Cancel is the only standard button. Each option becomes an accept-role button, and the first
    // one is the default.
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Cancel, activeParent());
    QList<QAbstractButton*> buttons;
    for (const QString& option : options)
        buttons << box.addButton(option, QMessageBox::AcceptRole);
    if (!buttons.isEmpty())
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    fitTitle(box);
    box.exec();
    // Cancel or Escape leaves clickedButton outside the option list, so indexOf gives -1 and the
    // answer is empty. Otherwise the answer is the option's index, for example 0 for the first
    // option.
    const qsizetype chosen = buttons.indexOf(box.clickedButton());
    return chosen < 0 ? std::nullopt : std::optional<int>(int(chosen));
}

std::optional<QString> QtDialogs::askText(const QString& title, const QString& label, bool secret)
{
    QInputDialog dialog(activeParent());
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    // With secret set, the typed text is hidden, as for a password.
    dialog.setTextEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
    // The same title allowance as the message boxes, so the prompt is not narrower than its title.
    dialog.setMinimumWidth(titleWidth(title));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

bool QtDialogs::openWithAssociatedProgram(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

void installSpanishTranslation(QCoreApplication& app)
{
    // The translator is parented to the application, so it lives as long as the application. Qt's
    // translations folder is searched for a Spanish "qtbase" file, and if none is found the
    // translator is deleted at once.
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace kavuro

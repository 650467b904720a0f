/*
 * Declares the Qt implementation of Dialogs, where each method opens a modal standard dialog over
 * the active window, and the start-up call that installs Qt's Spanish button texts.
 */
#pragma once

#include "Dialogs.h"

class QWidget;
class QCoreApplication;

namespace kavuro {

// The real dialogs: QMessageBox, QFileDialog, QPrintDialog, QDesktopServices.
class QtDialogs final : public Dialogs
{
public:
    DialogAnswer message(const QString& text, MessageIcon icon, const QString& title,
                         MessageButtons buttons) override;
    QString openFileName(const QString& title, const QString& filter, const QString& folder) override;
    QStringList openFileNames(const QString& title, const QString& filter, const QString& folder) override;
    QString saveFileName(const QString& title, const QString& filter, const QString& folder) override;
    std::optional<QString> choosePrinter(const QString& current) override;
    // The result is empty when the user cancels the prompt; secret hides the typed characters.
    std::optional<QString> askText(const QString& title, const QString& label, bool secret) override;
    bool openWithAssociatedProgram(const QUrl& url) override;
    // Returns the chosen option's index, or nothing when the user cancels.
    std::optional<int> askChoice(const QString& title, const QString& text, const QStringList& options) override;
};

// Loads Qt's own Spanish texts so standard buttons read "Sí", "No", "Cancelar".
void installSpanishTranslation(QCoreApplication& app);

} // namespace kavuro

#pragma once

#include "Product.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace kavuro {

enum class MessageIcon
{
    None,
    Information,
    Warning,
    Critical,
    Question
};
enum class MessageButtons
{
    Ok,
    OkCancel,
    YesNo,
    YesNoCancel
};
enum class DialogAnswer
{
    Ok,
    Cancel,
    Yes,
    No
};

// Every message box, question, file or printer dialog and "open with" of the
// program goes through this interface, so tests can script and record them.
class Dialogs
{
public:
    virtual ~Dialogs() = default;

    virtual DialogAnswer message(const QString& text, MessageIcon icon, const QString& title,
                                 MessageButtons buttons) = 0;

    // Empty result when the user cancels.
    virtual QString openFileName(const QString& title, const QString& filter, const QString& folder) = 0;
    virtual QStringList openFileNames(const QString& title, const QString& filter, const QString& folder) = 0;
    // Asks nothing about an existing file: the caller confirms replacing it.
    virtual QString saveFileName(const QString& title, const QString& filter, const QString& folder) = 0;
    // The printer's system name, or nullopt when the user cancels.
    virtual std::optional<QString> choosePrinter(const QString& current) = 0;
    // A typed text (a password when `secret`), or nullopt when cancelled.
    virtual std::optional<QString> askText(const QString& title, const QString& label, bool secret) = 0;
    virtual bool openWithAssociatedProgram(const QUrl& url) = 0;
    // A question answered by one of `options` (a button each): its index, or
    // nullopt when cancelled. Declines where a set of dialogs offers no such question.
    virtual std::optional<int> askChoice(const QString& title, const QString& text, const QStringList& options)
    {
        Q_UNUSED(title);
        Q_UNUSED(text);
        Q_UNUSED(options);
        return std::nullopt;
    }

    // Shorthands with the application's title.
    void information(const QString& text)
    {
        message(text, MessageIcon::Information, appTitle(), MessageButtons::Ok);
    }
    void warning(const QString& text) { message(text, MessageIcon::Warning, appTitle(), MessageButtons::Ok); }
    void error(const QString& text) { message(text, MessageIcon::Critical, appTitle(), MessageButtons::Ok); }
    bool askYesNo(const QString& text, MessageIcon icon, const QString& title)
    {
        return message(text, icon, title, MessageButtons::YesNo) == DialogAnswer::Yes;
    }
};

} // namespace kavuro

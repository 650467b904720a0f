/*
 * Implements Dialogs for tests by recording each call in public lists and answering from queues
 * that the test fills beforehand. Each queued answer is used once, in order. The open,
 * open-several and save file dialogs share one fileNames queue and the same title and filter
 * records. askChoice is logged among the messages, so messageTexts shows the choices too.
 */
#include "ScriptedDialogs.h"

namespace kavuro::test {

DialogAnswer ScriptedDialogs::message(const QString& text, MessageIcon icon, const QString& title,
                                      MessageButtons buttons)
{
    messages.append({text, icon, title, buttons});
    // A plain OK message needs no answer, so it never takes from `answers`; scripted answers stay
    // for the next real question.
    if (buttons == MessageButtons::Ok)
        return DialogAnswer::Ok;
    if (!answers.isEmpty())
        return answers.dequeue();
    // Unscripted questions are declined, so a loop that asks again ends.
    return buttons == MessageButtons::OkCancel ? DialogAnswer::Cancel : DialogAnswer::No;
}

QString ScriptedDialogs::openFileName(const QString& title, const QString& filter, const QString&)
{
    fileDialogTitles << title;
    fileDialogFilters << filter;
    // An empty queue gives an empty name, the same as a cancelled dialog.
    return fileNames.isEmpty() ? QString() : fileNames.dequeue();
}

QStringList ScriptedDialogs::openFileNames(const QString& title, const QString& filter, const QString& folder)
{
    const QString name = openFileName(title, filter, folder);
    // One queued entry holds several names joined by '|': "a.csv|b.csv" gives two names, and an
    // empty entry gives none.
    return name.isEmpty() ? QStringList() : name.split(u'|');
}

QString ScriptedDialogs::saveFileName(const QString& title, const QString& filter, const QString& folder)
{
    // Because save shares the queue with open, a test queues the file names of both kinds in the
    // order they are called.
    return openFileName(title, filter, folder);
}

std::optional<QString> ScriptedDialogs::choosePrinter(const QString&)
{
    // An empty queue and a queued nullopt both mean that no printer was chosen.
    return printers.isEmpty() ? std::nullopt : printers.dequeue();
}

std::optional<QString> ScriptedDialogs::askText(const QString&, const QString& label, bool)
{
    askedTexts << label;
    // The callback runs before the dequeue, so it can push onto `texts` and have that value answer
    // this same call.
    if (onAskText)
        onAskText();
    return texts.isEmpty() ? std::nullopt : texts.dequeue();
}

std::optional<int> ScriptedDialogs::askChoice(const QString& title, const QString& text,
                                              const QStringList& options)
{
    // With text "Pick" and options A and B, the recorded text is "Pick\nA\nB".
    messages.append({text + u'\n' + options.join(u'\n'), MessageIcon::Question, title, MessageButtons::OkCancel});
    return choices.isEmpty() ? std::nullopt : choices.dequeue();
}

bool ScriptedDialogs::openWithAssociatedProgram(const QUrl& url)
{
    openedUrls << url;
    // Nothing is opened; the call always reports success.
    return true;
}

QStringList ScriptedDialogs::messageTexts() const
{
    QStringList result;
    for (const Message& m : messages)
        result << m.text;
    return result;
}

void ScriptedDialogs::clear()
{
    messages.clear();
    answers.clear();
    fileNames.clear();
    printers.clear();
    texts.clear();
    askedTexts.clear();
    choices.clear();
    onAskText = {};
    openedUrls.clear();
}

} // namespace kavuro::test

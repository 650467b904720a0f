#pragma once

#include "Dialogs.h"

#include <QList>
#include <QQueue>
#include <QStringList>
#include <functional>

namespace kavuro::test {

// Dialogs for tests: records every message and answers from queues.
// Only questions (more than an OK button) take an answer from `answers`; an
// unscripted question is declined (No / Cancel). An empty file queue answers "".
class ScriptedDialogs final : public Dialogs
{
public:
    struct Message
    {
        QString text;
        MessageIcon icon;
        QString title;
        MessageButtons buttons;
    };

    DialogAnswer message(const QString& text, MessageIcon icon, const QString& title,
                         MessageButtons buttons) override;
    QString openFileName(const QString& title, const QString& filter, const QString& folder) override;
    QStringList openFileNames(const QString& title, const QString& filter, const QString& folder) override;
    QString saveFileName(const QString& title, const QString& filter, const QString& folder) override;
    std::optional<QString> choosePrinter(const QString& current) override;
    std::optional<QString> askText(const QString& title, const QString& label, bool secret) override;
    bool openWithAssociatedProgram(const QUrl& url) override;
    // Recorded as a message with the options after the text, one a line; an
    // unscripted choice is cancelled.
    std::optional<int> askChoice(const QString& title, const QString& text, const QStringList& options) override;

    QList<Message> messages;
    QQueue<DialogAnswer> answers;
    QQueue<QString> fileNames;
    QQueue<std::optional<QString>> printers;
    QQueue<std::optional<QString>> texts;
    QQueue<std::optional<int>> choices;
    QStringList askedTexts; // the label of every text asked for
    // Runs when a text is asked for, before the answer: what happens meanwhile elsewhere.
    std::function<void()> onAskText;
    QList<QUrl> openedUrls;
    QStringList fileDialogTitles;
    QStringList fileDialogFilters;

    // The texts of the recorded messages, in order.
    QStringList messageTexts() const;
    void clear();
};

// A ScriptedDialogs held by a fixture; the fixture hands it to what it builds.
class ScopedScriptedDialogs
{
public:
    ScriptedDialogs* operator->() { return &m_dialogs; }
    const ScriptedDialogs* operator->() const { return &m_dialogs; }
    ScriptedDialogs& operator*() { return m_dialogs; }

private:
    ScriptedDialogs m_dialogs;
};

} // namespace kavuro::test

#pragma once

#include "Dialogs.h"

#include <QString>

namespace kavuro {

// A refusal a till service hands back to its screen: the exact text and the
// kind of box to show it in.
struct TillMessage
{
    QString text;
    MessageIcon icon = MessageIcon::Information;

    static TillMessage information(const QString& text) { return {text, MessageIcon::Information}; }
    // "OK button, no icon".
    static TillMessage plain(const QString& text) { return {text, MessageIcon::None}; }

    void show(Dialogs& dialogs) const { dialogs.message(text, icon, appTitle(), MessageButtons::Ok); }
};

} // namespace kavuro

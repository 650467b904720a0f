/*
 * Holds one Session for the whole run, reached through current(), whose dialogs fall back to a
 * real implementation when none is installed and whose database must be set before it is asked
 * for. The settings helpers read and write per-user values under one group.
 */
#include "Session.h"

#include "QtDialogs.h"

#include <QSettings>

namespace kavuro {

Session& Session::current()
{
    static Session session;
    return session;
}

Dialogs& Session::dialogs() const
{
    // Without an installed implementation the real dialogs are used.
    static QtDialogs fallback;
    return m_dialogs ? *m_dialogs : fallback;
}

Database& Session::database() const
{
    Q_ASSERT(m_database);
    return *m_database;
}

namespace settings {

namespace {
QSettings store()
{
    return QSettings(QStringLiteral("Kavuro"), QStringLiteral("Kavuro"));
}
// Every key is read and written under the MAIN group, so value("X") and setValue("X", …) meet at
// the same entry.
QString inMain(const QString& key) { return QStringLiteral("MAIN/") + key; }
} // namespace

QString value(const QString& key, const QString& fallback)
{
    return store().value(inMain(key), fallback).toString();
}

void setValue(const QString& key, const QString& value)
{
    store().setValue(inMain(key), value);
}

QString supportContact()
{
    return value(QStringLiteral("SupportContact"), QStringLiteral("Soporte Kavuro soporte@kavuro.mx "));
}

} // namespace settings

} // namespace kavuro

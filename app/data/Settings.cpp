/*
 * Reads and writes per-user string settings under the MAIN group, opening a new QSettings for each
 * call.
 */
#include "Settings.h"

#include <QSettings>

namespace kavuro::settings {

namespace {
QSettings store()
{
    return QSettings(QStringLiteral("Kavuro"), QStringLiteral("Kavuro"));
}
QString inMain(const QString& key)
{
    return QStringLiteral("MAIN/") + key;
}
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
    // The fallback text is used only while no SupportContact value is stored.
    return value(QStringLiteral("SupportContact"), QStringLiteral("Soporte Kavuro soporte@kavuro.mx "));
}

} // namespace kavuro::settings

/*
 * Derives the till code from the machine id. When the id gives nothing, it falls back to a code
 * kept in settings, creating and storing a random one the first time.
 */
#include "TillCode.h"

#include "Settings.h"

#include <QCryptographicHash>
#include <QSysInfo>
#include <QUuid>

namespace kavuro {

QString tillCodeForMachineId(const QByteArray& machineId)
{
    // The id is trimmed before both the check and the hash, so an id of only whitespace counts as
    // no id.
    if (machineId.trimmed().isEmpty())
        return QString();
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayLiteral("Kavuro till code:") + machineId.trimmed(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex().toUpper().left(16));
}

QString computeTillCode()
{
    const QString code = tillCodeForMachineId(QSysInfo::machineUniqueId());
    if (!code.isEmpty())
        return code;
    const QString kept = settings::value(QStringLiteral("TillCode"));
    // A kept value of any other length, or no kept value at all, is replaced by a fresh one.
    if (kept.size() == 16)
        return kept;
    const QString fresh = QUuid::createUuid().toString(QUuid::Id128).toUpper().left(16);
    settings::setValue(QStringLiteral("TillCode"), fresh);
    return fresh;
}

} // namespace kavuro

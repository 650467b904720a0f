#pragma once

#include <QByteArray>
#include <QString>

namespace kavuro {

// This PC's till code: 16 characters, the same on every run, different
// between PCs that share a main database.
//
// It is the first 16 hexadecimal digits (upper case) of SHA-256 over a fixed
// prefix and the machine's unique id (QSysInfo::machineUniqueId(): on Linux
// /etc/machine-id, written once when the system is installed). Hashing keeps
// the raw id out of the databases. A machine without an id gets a random code
// kept in the user's settings ("TillCode"), so it is stable there too.
QString computeTillCode();

// The code for a given machine id (empty id: empty code).
QString tillCodeForMachineId(const QByteArray& machineId);

} // namespace kavuro

#pragma once

#include <QString>

namespace kavuro::screenkeys {

// Registry keys that one library opens and another registers.
inline QString records()
{
    return QStringLiteral("REGISTROS");
}
inline QString tills()
{
    return QStringLiteral("IMPRESORAS");
}
inline QString connection()
{
    return QStringLiteral("CONEXION");
}
inline QString company()
{
    return QStringLiteral("FORMA");
}
inline QString users()
{
    return QStringLiteral("ALTAUSERS");
}
inline QString userEntry()
{
    return QStringLiteral("frmUsuariosAlta");
}
inline QString branches()
{
    return QStringLiteral("SUCURSALES");
}
inline QString branchEntry()
{
    return QStringLiteral("frmSucursalesAlta");
}

// Arguments read by several screens.
// The row to edit: an entry form opened by its list's "Editar".
inline QString idArg()
{
    return QStringLiteral("ID");
}
// The tills screen opened by a PC's first log-in: the till field is filled.
inline QString firstUseArg()
{
    return QStringLiteral("PrimerIngreso");
}

} // namespace kavuro::screenkeys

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
// The card holder list (the navigation item) and the enrolment screen.
inline QString cardHolders()
{
    return QStringLiteral("ALTACLIENTE");
}
inline QString cardEnrolment()
{
    return QStringLiteral("frmClientesAlta");
}
// The welcome e-mail and the promotional e-mail screens.
inline QString welcomeEmail()
{
    return QStringLiteral("frmEnviaEmail");
}
inline QString massEmail()
{
    return QStringLiteral("frmEmailMasivo");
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
// A mail screen's recipient: the name and the address.
inline QString toNameArg()
{
    return QStringLiteral("txtToName");
}
inline QString toArg()
{
    return QStringLiteral("txtTo");
}
// The promotional e-mail's recipients, in order: a QVariantList of
// QVariantMap{toNameArg(): name, toArg(): address}.
inline QString recipientsArg()
{
    return QStringLiteral("Destinatarios");
}

} // namespace kavuro::screenkeys

#pragma once

#include <QString>

namespace kavuro::screenkeys {

// Registry keys that one library opens and another registers, and the
// navigation bar's items.
// The two till screens.
inline QString points()
{
    return QStringLiteral("PUNTOS");
}
inline QString wallet()
{
    return QStringLiteral("DEBITO");
}
inline QString records()
{
    return QStringLiteral("REGISTROS");
}
inline QString tills()
{
    return QStringLiteral("IMPRESORAS");
}
inline QString backup()
{
    return QStringLiteral("RESPALDO");
}
inline QString connection()
{
    return QStringLiteral("CONEXION");
}
// The import of card holders with their balances from a shop's file.
inline QString cardImport()
{
    return QStringLiteral("frmImportarClientes");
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
inline QString company()
{
    return QStringLiteral("FORMA");
}
// The step after the administrator's first password: the new shop's name and points rule.
inline QString companyBasics()
{
    return QStringLiteral("EMPRESA_INICIAL");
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
inline QString reportCatalogue()
{
    return QStringLiteral("LISTAREPORTES");
}
// The step after an office user's log-in: the day's expiry of lapsed points.
inline QString pointExpiryOfTheDay()
{
    return QStringLiteral("VENCIMIENTO_DIARIO");
}
// The statement e-mail screen ("Email Movimientos").
inline QString emailStatements()
{
    return QStringLiteral("EMAILREPORTE");
}
// The web manual: a navigation item the main window opens in the browser, no screen.
inline QString manual()
{
    return QStringLiteral("MANUAL");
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

// The mail screens, opened by the card holder screens (separate windows).
// Welcome mail to a new holder: toNameArg() and toArg().
inline QString welcomeEmail()
{
    return QStringLiteral("frmEnviaEmail");
}
// Promotional mail: no arguments prepares it; recipientsArg() runs it.
inline QString massEmail()
{
    return QStringLiteral("frmEmailMasivo");
}
// A report file mailed to a holder: attachmentArg() and the recipient.
inline QString reportEmail()
{
    return QStringLiteral("frmReporteEmail");
}
// "Datos del titular" of the card idArg(): the report's preview, and the
// same report mailed to the holder.
inline QString holderData()
{
    return QStringLiteral("DATOSTITULAR");
}
inline QString holderDataEmail()
{
    return QStringLiteral("DATOSTITULAR_EMAIL");
}
// The recipient's display name and address.
inline QString toNameArg()
{
    return QStringLiteral("txtToName");
}
inline QString toArg()
{
    return QStringLiteral("txtTo");
}
// QVariantList of QVariantMap{toNameArg(), toArg()} (and the card's idArg() when it comes from the
// card list): trimmed, only rows with an address, in list order.
inline QString recipientsArg()
{
    return QStringLiteral("Destinatarios");
}
// Attachment paths separated by ";".
inline QString attachmentArg()
{
    return QStringLiteral("Adjunto");
}

} // namespace kavuro::screenkeys

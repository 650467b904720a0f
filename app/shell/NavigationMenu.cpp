/*
 * Describes, as plain values, the seven groups of the navigation bar in display order with their
 * items, and names the groups a role does not see. The group keys listed by groupsRemovedFor are
 * the same literals as the group keys built here, while items carry the screen keys from
 * screenkeys.
 */
#include "NavigationMenu.h"

#include "ScreenKeys.h"

namespace kavuro {

namespace {

NavigationGroup walletGroup(bool pointsOnly)
{
    // Group fields in order are key, title, hint, icon number and items; the items are filled
    // below according to pointsOnly.
    NavigationGroup group{QStringLiteral("MONEDEROS"),
                          QStringLiteral("Monederos"),
                          QStringLiteral("Agregar Valor a Tarjeta."),
                          4,
                          {}};
    // With pointsOnly the group holds points and then records; otherwise it holds wallet, points
    // and records, so records is always last.
    if (pointsOnly) {
        group.items << NavigationItem{screenkeys::points(), QStringLiteral("Puntos de Lealtad"), 41,
                                      QStringLiteral("Agrega y descuenta Puntos de la Tarjeta de Lealtad.")};
    } else {
        group.items << NavigationItem{screenkeys::wallet(), QStringLiteral("Monedero"), 12,
                                      QStringLiteral("Agrega y descuenta Valor de la Tarjeta Monedero.")}
                    << NavigationItem{screenkeys::points(), QStringLiteral("Puntos de Lealtad"), 41,
                                      QStringLiteral("Agrega y descuenta Puntos de La Tarjeta de Lealtad.")};
    }
    // An empty hint leaves the records button without a tooltip.
    group.items << NavigationItem{screenkeys::records(), QStringLiteral("Registros"), 18, QString()};
    return group;
}

} // namespace

QList<NavigationGroup> navigationContents(bool pointsOnly)
{
    QList<NavigationGroup> groups;
    // Each item reads key, caption, icon number and hint, in the field order of NavigationItem.
    groups << NavigationGroup{QStringLiteral("EMPRESA"),
                              QStringLiteral("Empresa Datos"),
                              QStringLiteral("Datos de la Empresa."),
                              3,
                              {{screenkeys::company(), QStringLiteral("Datos de Empresa"), 0,
                                QStringLiteral("Capture los datos de La Empresa.")},
                               {screenkeys::branches(), QStringLiteral("Configurar Sucursales"), 0,
                                QStringLiteral("Capture los datos de La Empresa.")}}};
    groups << walletGroup(pointsOnly);
    groups << NavigationGroup{QStringLiteral("TARJETASNEW"),
                              QStringLiteral("Tarjeta Habientes"),
                              QStringLiteral("Inicia Tarjetas en el sistema."),
                              12,
                              {{screenkeys::cardHolders(), QStringLiteral("Alta de Clientes"), 22,
                                QStringLiteral("Captura y entrega de Tarjetas a Nuevos Clientes.")}}};
    // IMPORTAR sits between the card holders and configuration groups; groupsRemovedFor treats it
    // apart from the others.
    groups << NavigationGroup{QStringLiteral("IMPORTAR"),
                              QStringLiteral("Importar Clientes"),
                              QStringLiteral("Tarjetas y saldos de otro programa."),
                              12,
                              {{screenkeys::cardImport(), QStringLiteral("Importar Tarjetas"), 22,
                                QStringLiteral("Trae tarjetas con sus saldos desde un archivo CSV, XLS, XLSX u ODS.")}}};
    groups << NavigationGroup{
        QStringLiteral("CONFIG"),
        QStringLiteral("Configuración"),
        QStringLiteral("Accesos al sistema y usuarios."),
        6,
        {{screenkeys::users(), QStringLiteral("Alta Usuarios"), 37, QString()},
         {screenkeys::connection(), QStringLiteral("Conexion a datos"), 39, QString()},
         {screenkeys::backup(), QStringLiteral("Respaldo de datos"), 3, QString()},
         {screenkeys::tills(), QStringLiteral("Config. Impresoras"), 15, QString()}}};
    groups << NavigationGroup{
        QStringLiteral("REPORTES"),
        QStringLiteral("Reportes"),
        QString(),
        1,
        {{screenkeys::reportCatalogue(), QStringLiteral("Lista de Reportes"), 19, QString()},
         {screenkeys::emailStatements(), QStringLiteral("Email Movimientos"), 19, QString()}}};
    groups << NavigationGroup{QStringLiteral("AYUDA"),
                              QStringLiteral("Ayuda"),
                              QString(),
                              5,
                              {{screenkeys::manual(), QStringLiteral("Manual Web"), 25, QString()}}};
    // Resulting order: EMPRESA, MONEDEROS, TARJETASNEW, IMPORTAR, CONFIG, REPORTES, AYUDA.
    return groups;
}

QStringList groupsRemovedFor(const QString& role)
{
    // The import writes balances: a Manager's or an Admin's, like every other credit outside a till.
    const QString import = QStringLiteral("IMPORTAR");
    // Of the seven groups, a Cashier keeps only MONEDEROS and AYUDA.
    if (role == QLatin1String("Cashier"))
        return {QStringLiteral("EMPRESA"), QStringLiteral("TARJETASNEW"), QStringLiteral("CONFIG"),
                QStringLiteral("REPORTES"), import};
    // A Manager keeps MONEDEROS, IMPORTAR, REPORTES and AYUDA, since the import is not in this
    // list.
    if (role == QLatin1String("Manager"))
        return {QStringLiteral("EMPRESA"), QStringLiteral("TARJETASNEW"), QStringLiteral("CONFIG")};
    // An Admin loses only EMPRESA and so keeps the import.
    if (role == QLatin1String("Admin"))
        return {QStringLiteral("EMPRESA")};
    // Any other string, including an unknown role or a known one in other letter case such as
    // "cashier", falls through to here and loses only the import group.
    return {import};
}

} // namespace kavuro

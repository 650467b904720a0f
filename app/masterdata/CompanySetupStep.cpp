/*
 * Asks a new shop's administrator, one dialog after another, for the company name, the points
 * percentage and the programme, then saves them through CompanyService over the stored company
 * row. The companystep functions supply every text the dialogs show, and the two closing messages
 * share the paragraph saying where the rest of the company data is entered. Each question is asked
 * only when the one before it was answered. A cancel at any point skips the save and shows the
 * skipped message.
 */
#include "CompanySetupStep.h"

#include "CompanyService.h"
#include "Dialogs.h"

namespace kavuro {

namespace companystep {

QString title()
{
    return QStringLiteral("Datos de la empresa");
}

QString nameLabel()
{
    return QStringLiteral("Nombre de la empresa (aparece en los recibos y en los reportes):");
}

QString percentLabel()
{
    return QStringLiteral("Puntos que gana el cliente, en % de cada compra o valor agregado (por ejemplo 5):");
}

QString programmeQuestion()
{
    return QStringLiteral("¿Qué programa ofrece la tienda a sus clientes?");
}

QStringList programmeOptions()
{
    // askCompanyBasics maps index 0 to WalletAndPoints and any other index to PointsOnly, so
    // reordering these options changes what is saved.
    return {QStringLiteral("Monedero(debito) y Puntos de Lealtad"), QStringLiteral("Puntos de Lealtad solamente")};
}

namespace {

const QString kRestOfTheData = QStringLiteral(
    "Los demás datos de la empresa (RFC, dirección, logotipo, recibo e impresión de tickets) los captura "
    "en \"Empresa Datos\" un usuario de tipo \"Compañia\"; créelo en \"Configuración\" > \"Alta "
    "Usuarios\".");

} // namespace

QString savedMessage()
{
    return QStringLiteral("Los datos de la empresa se guardaron.\n\n") + kRestOfTheData;
}

QString skippedMessage()
{
    return QStringLiteral("Los datos de la empresa quedaron como estaban.\n\n") + kRestOfTheData;
}

} // namespace companystep

namespace {

std::optional<QString> askName(Dialogs& dialogs)
{
    // Repeats until the name has something besides spaces; a cancel (nullopt) ends the loop and is
    // returned as it is.
    for (;;) {
        const auto name = dialogs.askText(companystep::title(), companystep::nameLabel(), false);
        if (!name || !name->trimmed().isEmpty())
            return name;
        dialogs.warning(QStringLiteral("Escriba el nombre de la empresa."));
    }
}

std::optional<QString> askPercent(Dialogs& dialogs, const QLocale& locale)
{
    // Only text that parsePercent accepts leaves the loop, so the save never sees an unparsable
    // percentage: "abc" shows the refusal and asks again.
    for (;;) {
        const auto percent = dialogs.askText(companystep::title(), companystep::percentLabel(), false);
        if (!percent || CompanyService::parsePercent(*percent, locale))
            return percent;
        dialogs.warning(CompanyService::percentRefused());
    }
}

} // namespace

void askCompanyBasics(const CompanyService& service, const CompanyRepository& repository, Dialogs& dialogs,
                      const QLocale& locale)
{
    const auto name = askName(dialogs);
    // Each question depends on the answer before it: a cancelled name leaves percent and programme
    // empty, and the check below turns that into the skipped message.
    const auto percent = name ? askPercent(dialogs, locale) : std::nullopt;
    const auto programme =
        percent ? dialogs.askChoice(companystep::title(), companystep::programmeQuestion(),
                                    companystep::programmeOptions())
                : std::nullopt;
    if (!programme) {
        dialogs.information(companystep::skippedMessage());
        return;
    }
    CompanyEntry entry;
    // Starting from the stored row keeps every other column as it is; when no row is stored, a
    // default CompanyRow is filled and saved instead.
    entry.row = repository.company().value_or(CompanyRow{});
    entry.row.CompanyName = name->trimmed();
    entry.percent = *percent;
    // Index 0 is the first entry of programmeOptions, wallet and points; any other index is points
    // only.
    entry.programme = *programme == 0 ? ProgrammeType::WalletAndPoints : ProgrammeType::PointsOnly;
    const SaveOutcome saved = service.save(entry);
    if (!saved.saved()) {
        // A refusal says why; a database failure gives its description.
        dialogs.warning(saved.error ? saved.error->description() : saved.message);
        return;
    }
    dialogs.information(companystep::savedMessage());
}

} // namespace kavuro

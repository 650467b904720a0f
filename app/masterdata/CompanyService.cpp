/*
 * Validates and saves the company record, the points percentage, the till confirmation amount and
 * the point expiry rule. Everything but the logo path is written in one transaction, while the
 * tills wait their write turn. The logo path goes to the config store after the commit.
 * expiryQuestion and saveExpiryRule both test whether expiry is being turned on from off, which is
 * the case that dates the points already held.
 */
#include "CompanyService.h"

#include "ConfigStore.h"
#include "MasterDataChecks.h"
#include "PointLotRepository.h"
#include "Sql.h"
#include "TillWriteTurn.h"

namespace kavuro {

CompanyService::CompanyService(const DataAccess& data, QLocale locale)
    : m_main(data.main()), m_dialect(data.dialect()), m_config(data.config()), m_locale(std::move(locale))
{
}

QString CompanyService::percentRefused()
{
    return QStringLiteral("El porcentaje de puntos debe ser un número entre 0 y 100, con dos decimales "
                          "como máximo (por ejemplo 5 o 5,5).");
}

QString CompanyService::confirmAmountRefused()
{
    return QStringLiteral("La cantidad que se confirma en caja debe ser un número mayor a 0, sin separador "
                          "de miles y con dos decimales como máximo (por ejemplo 10000 o 10000,00).");
}

// Tries the shop's locale first, then the C locale with commas turned into points. "10000,50" that
// the locale rejects is read as 10000.50. Zero, negative or unstorable amounts give nullopt.
std::optional<Money> CompanyService::parseConfirmAmount(const QString& text, const QLocale& locale)
{
    const QString t = text.trimmed();
    std::optional<Money> value = Money::parse(t, locale);
    if (!value)
        value = Money::parse(QString(t).replace(u',', u'.'), QLocale::c());
    if (!value || value->hundredths() <= 0 || !value->storable())
        return std::nullopt;
    return value;
}

QString CompanyService::savedMessage()
{
    return QStringLiteral("Los cambios en el registro an sido guardados exitosamente.");
}

std::optional<Money> CompanyService::parsePercent(const QString& text, const QLocale& locale)
{
    QString t = text.trimmed();
    // A trailing percent sign and the blanks before it are allowed: "5,5 %" becomes "5,5".
    if (t.endsWith(u'%'))
        t = t.chopped(1).trimmed();
    // The shop's own separator first; a point or a comma is understood in
    // any locale, since no grouping is accepted.
    std::optional<Money> value = Money::parse(t, locale);
    if (!value)
        value = Money::parse(QString(t).replace(u',', u'.'), QLocale::c());
    // The limit is 100.00 as hundredths: 100 gives 10000 and passes, 100.01 gives 10001 and is
    // refused.
    if (!value || value->isNegative() || value->hundredths() > 100 * 100)
        return std::nullopt;
    return value;
}

std::optional<QString> CompanyService::expiryQuestion(const PointExpiryRule& rule, const QDate& today) const
{
    // Asked only when the new rule expires and the stored one does not. Then lastDayFor(today) is
    // taken to give a date.
    if (!rule.expires() || CompanyRepository(m_main).pointExpiryRule().expires())
        return std::nullopt;
    return QStringLiteral("Los puntos vencerán %1 meses después de darse. Los puntos que las tarjetas ya tienen "
                          "se tomarán como dados hoy: vencerán el %2. Los puntos dados sin vencimiento no "
                          "cambian. ¿Desea guardar?")
        .arg(rule.months)
        .arg(rule.lastDayFor(today)->toString(QStringLiteral("dd/MM/yyyy")));
}

SaveOutcome CompanyService::save(const CompanyEntry& entry, const QDate& today) const
{
    const CompanyRow& typed = entry.row;
    if (const auto text = refusedText({{QStringLiteral("Empresa"), typed.CompanyName},
                                       {QStringLiteral("RFC"), typed.TaxNumber},
                                       {QStringLiteral("Dirección"), typed.Address},
                                       {QStringLiteral("Col. y C.P."), typed.Postal},
                                       {QStringLiteral("Cuidad"), typed.City},
                                       {QStringLiteral("Estado"), typed.State},
                                       {QStringLiteral("País"), typed.County},
                                       {QStringLiteral("Telefono"), typed.Phone1},
                                       {QStringLiteral("Fax"), typed.Phone2},
                                       {QStringLiteral("Email"), typed.email},
                                       {QStringLiteral("Ruta del logotipo"), entry.logoPath}}))
        return SaveOutcome::refused(*text);
    std::optional<Money> percent;
    // A blank percentage or confirmation amount is not an error: the stored percentage, or a zero
    // Money when no company row exists, is kept. A blank amount leaves the stored confirmation
    // amount unwritten.
    if (!entry.percent.trimmed().isEmpty()) {
        percent = parsePercent(entry.percent, m_locale);
        if (!percent)
            return SaveOutcome::refused(percentRefused());
    }
    std::optional<Money> confirmAbove;
    if (!entry.confirmAbove.trimmed().isEmpty()) {
        confirmAbove = parseConfirmAmount(entry.confirmAbove, m_locale);
        if (!confirmAbove)
            return SaveOutcome::refused(confirmAmountRefused());
    }
    try {
        const CompanyRepository repository(m_main);
        CompanyRow row = typed;
        // The company is always stored as row 1.
        row.ID = 1;
        {
            // The tills queue behind a rule being turned on (see saveExpiryRule).
            TillWriteTurn turn(m_main, m_dialect.engine());
            TransactionGuard guard(m_main, m_dialect);
            const auto stored = repository.company();
            row.PointAddPer = percent ? *percent : (stored ? stored->PointAddPer : Money());
            repository.save(row);
            repository.setProgrammeType(entry.programme);
            if (confirmAbove)
                repository.setTillConfirmAmount(*confirmAbove);
            // Inside the same transaction: if dating the lots fails, the company row and settings
            // roll back with it.
            saveExpiryRule(entry.expiry, today);
            guard.commit();
        }
        // Written after the commit, so a failed transaction never changes the config; an empty
        // path keeps the stored one.
        if (!entry.logoPath.isEmpty())
            ConfigStore(m_config).writeLogoPath(entry.logoPath);
        return SaveOutcome::updated(1, savedMessage());
    } catch (const AppError& e) {
        return SaveOutcome::failed(e);
    }
}

void CompanyService::saveExpiryRule(const PointExpiryRule& rule, const QDate& today) const
{
    const CompanyRepository repository(m_main);
    const PointLotRepository lots(m_main, m_dialect);
    // The old rule must be read before setPointExpiryRule below replaces it; reversing the order
    // would never date existing lots.
    if (rule.expires() && !repository.pointExpiryRule().expires()) {
        // A till that read "never" and is still writing its lot is waited for,
        // and every later one reads the new rule: no lot is left undated.
        lots.holdTillWrites();
        // The points already held count as given today.
        lots.dateUndated(*rule.lastDayFor(today));
    }
    // Awards made under another number of months keep their dates.
    repository.setPointExpiryRule(rule);
}

} // namespace kavuro

/*
 * Validates and stores system users. save runs refusal first: texts against their column widths
 * and storable characters, then both limits. It then maps the shown role to its stored name,
 * guards the administrator's role, converts the limits to hundredths and hashes a typed password
 * before handing the row to OperatorRepository. remove refuses the administrator's ID before it
 * calls the repository, and refusals and AppError alike come back as a SaveOutcome.
 */
#include "UserService.h"

#include "MasterDataChecks.h"
#include "PasswordHash.h"

#include <limits>

namespace kavuro {

namespace {

// MaxPoint and MaxValue are 32-bit integer columns of hundredths.
constexpr qint64 kLimitMax = std::numeric_limits<qint32>::max();

// Empty text is 0 (no limit). A typed amount the user's locale rejects gets a second try in the C
// locale. Negative amounts and amounts over kLimitMax hundredths give nullopt.
std::optional<Money> parseLimit(const QString& text, const QLocale& locale)
{
    if (text.trimmed().isEmpty())
        return Money();
    auto value = Money::parse(text, locale);
    if (!value)
        value = Money::parse(text, QLocale::c());
    if (!value || value->isNegative() || value->hundredths() > kLimitMax)
        return std::nullopt;
    return value;
}

// The upper bound is kLimitMax hundredths formatted in the locale: 2147483647 hundredths is
// 21474836.47.
QString limitMessage(const QString& label, const QLocale& locale)
{
    return QStringLiteral("El campo %1 debe ser una cantidad entre 0 y %2 (0 = sin límite).")
        .arg(label, Money::fromHundredths(kLimitMax).format(locale));
}

} // namespace

QString UserService::administratorNotDeleted()
{
    return QStringLiteral(" El Administrador del sistema no puede ser eliminado!!");
}

std::optional<QString> UserService::refusal(const UserEntry& entry) const
{
    const OperatorRow& row = entry.row;
    // Only the first three fields carry a length limit; the others are checked only for storable
    // characters.
    if (auto text = refusedText({{QStringLiteral("Usuario"), row.OperatorNum, kOperatorNumLength},
                                 {QStringLiteral("Password"), entry.password, kPasswordLength},
                                 {QStringLiteral("Nombre"), row.FirstName, kFirstNameLength},
                                 {QStringLiteral("Apellido"), row.LastName},
                                 {QStringLiteral("CajaNum"), row.POSNum},
                                 {QStringLiteral("Tipo"), row.Type},
                                 {QStringLiteral("Sucursal"), row.RetailerNum}}))
        return text;
    if (!parseLimit(entry.maxPoint, m_locale))
        return limitMessage(QStringLiteral("MaxPuntos"), m_locale);
    if (!parseLimit(entry.maxValue, m_locale))
        return limitMessage(QStringLiteral("MaxValor"), m_locale);
    return std::nullopt;
}

SaveOutcome UserService::save(const UserEntry& entry, Mode mode) const
{
    if (const auto text = refusal(entry))
        return SaveOutcome::refused(*text);
    OperatorRow row = entry.row;
    // A role typed outside the list is not stored: an edit keeps the stored one.
    row.Type = roles::storedFor(entry.row.Type).value_or(QString());
    const bool administrator = mode == Mode::Update && row.ID == OperatorRepository::kAdministratorId;
    // An empty Type, a role typed outside the list, passes this check for the administrator too,
    // because the edit keeps the stored role.
    if (administrator && !row.Type.isEmpty() && row.Type != QLatin1String("Admin") &&
        row.Type != QLatin1String("Company"))
        return SaveOutcome::refused(
            QStringLiteral("El Administrador del sistema debe conservar el Tipo Admin o Compañia."));
    // refusal has already accepted both limits, so these dereferences always hold a value.
    row.MaxPoint = *parseLimit(entry.maxPoint, m_locale);
    row.MaxValue = *parseLimit(entry.maxValue, m_locale);
    // An empty password goes down as an empty string, which the entry comment says keeps the
    // stored one on an edit; otherwise only the hash reaches the repository.
    row.Password = entry.password.isEmpty() ? QString() : password::hash(entry.password);
    try {
        if (mode == Mode::Add) {
            const qint64 id = m_repository.insert(row);
            return SaveOutcome::added(id, QStringLiteral("La Usuario se agrego con exito"));
        }
        // update returns false when the row no longer exists, and that becomes a refusal rather
        // than a failure.
        if (!m_repository.update(row))
            return SaveOutcome::refused(QStringLiteral("El usuario ya no existe: otro equipo lo eliminó."));
        return SaveOutcome::updated(*row.ID, QStringLiteral("El Usuario se actualizo con exito"));
    } catch (const AppError& e) {
        return SaveOutcome::failed(e);
    }
}

SaveOutcome UserService::remove(qint64 id) const
{
    // Checked before the repository is called, so the administrator row is never passed to remove.
    if (id == OperatorRepository::kAdministratorId)
        return SaveOutcome::refused(administratorNotDeleted());
    try {
        m_repository.remove(id);
        return SaveOutcome::updated(id, QStringLiteral("El registo fue eliminado con exito!"));
    } catch (const AppError& e) {
        return SaveOutcome::failed(e);
    }
}

} // namespace kavuro

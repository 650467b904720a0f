/*
 * Guesses which file column fills each card field from the header's names, and gives each field
 * its label on the screen. guess reduces every header name to plain ASCII letters and digits, then
 * makes two passes over the known names: first whole-name matches for every field, then part
 * matches. Each column goes to at most one field, and each field gets at most one column.
 */
#include "ColumnMapping.h"

#include <QHash>

namespace kavuro {

namespace {

// A header name without case, accents, blanks or punctuation: "Núm. Tarjeta" → "numtarjeta".
QString plain(const QString& name)
{
    // Form D splits an accented letter into its base letter and a combining mark; the mark is at
    // or above 0x80 and is dropped, so "Núm" keeps "num". A non-ASCII letter with no decomposition
    // is dropped entirely.
    const QString decomposed = name.normalized(QString::NormalizationForm_D).toLower();
    QString out;
    for (const QChar c : decomposed)
        if (c.isLetterOrNumber() && c.unicode() < 0x80)
            out += c;
    return out;
}

struct Names
{
    CardField field;
    QStringList exact;    // the whole plain name
    QStringList contains; // a part of it, tried after every exact name
};

const QList<Names>& knownNames()
{
    // Order matters: earlier fields claim a column first in each pass. In the part pass, a header
    // "Nombre tarjeta" (plain "nombretarjeta") goes to the card number, which is listed before the
    // first name, even though it also holds "nombre".
    static const QList<Names> names = {
        {CardField::CardSerial,
         {"tarjeta", "numtarjeta", "numerotarjeta", "numerodetarjeta", "notarjeta", "tarjetadeusuario", "card",
          "cardnumber", "cardserial", "cardno", "numero", "codigo"},
         {"tarjeta", "card"}},
        {CardField::Nip, {"nip", "pin"}, {}},
        {CardField::FirstName, {"nombre", "nombres", "firstname", "name", "first"}, {"nombre"}},
        {CardField::LastName, {"apellido", "apellidos", "lastname", "surname", "last"}, {"apellido"}},
        {CardField::Email, {"email", "correo", "correoelectronico", "mail", "emailaddress"}, {"mail", "correo"}},
        {CardField::Phone, {"telefono", "tel", "phone", "celular", "movil", "phone1"}, {"telefono", "phone"}},
        {CardField::Address, {"direccion", "domicilio", "address", "calle"}, {"direccion", "domicilio"}},
        {CardField::City, {"ciudad", "cuidad", "city", "municipio", "localidad"}, {}},
        {CardField::State, {"estado", "state", "provincia"}, {}},
        {CardField::Country, {"pais", "country", "county"}, {}},
        {CardField::Postal, {"cp", "codigopostal", "postal", "zip", "postalcode"}, {"postal"}},
        {CardField::Age, {"edad", "age"}, {}},
        {CardField::Wallet,
         {"saldo", "monedero", "saldomonedero", "wallet", "balance", "saldoinicial", "availableamount"},
         {"monedero", "saldo"}},
        {CardField::Points,
         {"puntos", "points", "puntosdelealtad", "saldopuntos", "loyaltypoint", "loyaltypoints"},
         {"puntos", "points"}},
    };
    return names;
}

} // namespace

QString cardFieldLabel(CardField field)
{
    switch (field) {
    case CardField::CardSerial:
        return QStringLiteral("Número de tarjeta");
    case CardField::Nip:
        return QStringLiteral("Nip");
    case CardField::FirstName:
        return QStringLiteral("Nombre");
    case CardField::LastName:
        return QStringLiteral("Apellido");
    case CardField::Email:
        return QStringLiteral("Email");
    case CardField::Phone:
        return QStringLiteral("Teléfono");
    case CardField::Address:
        return QStringLiteral("Dirección");
    case CardField::City:
        return QStringLiteral("Ciudad");
    case CardField::State:
        return QStringLiteral("Estado");
    case CardField::Country:
        return QStringLiteral("País");
    case CardField::Postal:
        return QStringLiteral("Código Postal");
    case CardField::Age:
        return QStringLiteral("Edad");
    case CardField::Wallet:
        return QStringLiteral("Saldo Monedero");
    case CardField::Points:
        break;
    }
    // Points falls out of the switch to this return, which also answers any value outside the
    // enum.
    return QStringLiteral("Puntos");
}

ColumnMapping ColumnMapping::guess(const QStringList& header)
{
    ColumnMapping mapping;
    QStringList plainNames;
    for (const QString& name : header)
        plainNames << plain(name);
    // used marks the columns already given to a field, so no later field can take the same column.
    QList<bool> used(header.size(), false);
    const auto take = [&](CardField field, auto matches) {
        // A field mapped in the exact pass is skipped in the part pass, so an exact match always
        // wins over a part match.
        if (mapping.of(field) >= 0)
            return;
        for (int i = 0; i < plainNames.size(); ++i)
            if (!used[i] && !plainNames[i].isEmpty() && matches(plainNames[i])) {
                mapping.set(field, i);
                used[i] = true;
                return;
            }
    };
    for (const Names& names : knownNames())
        take(names.field, [&](const QString& name) { return names.exact.contains(name); });
    for (const Names& names : knownNames())
        take(names.field, [&](const QString& name) {
            return std::any_of(names.contains.cbegin(), names.contains.cend(),
                               [&](const QString& part) { return name.contains(part); });
        });
    return mapping;
}

} // namespace kavuro

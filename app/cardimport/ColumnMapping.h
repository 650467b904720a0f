#pragma once

#include <QString>
#include <QStringList>
#include <array>

namespace kavuro {

// The card's fields a file's columns can fill.
enum class CardField
{
    CardSerial,
    Nip,
    FirstName,
    LastName,
    Email,
    Phone,
    Address,
    City,
    State,
    Country,
    Postal,
    Age,
    Wallet,
    Points,
};
constexpr int kCardFieldCount = int(CardField::Points) + 1;

// The field's name on the import screen and in its problem list.
QString cardFieldLabel(CardField field);

// Which column of the file fills each field (-1: none).
struct ColumnMapping
{
    std::array<int, kCardFieldCount> column;

    ColumnMapping() { column.fill(-1); }
    int of(CardField field) const { return column[size_t(field)]; }
    void set(CardField field, int index) { column[size_t(field)] = index; }

    // A first guess from the header's names ("Num.Tarjeta", "Nombre",
    // "Saldo Monedero", "Puntos", "e-mail", …), each column for one field.
    static ColumnMapping guess(const QStringList& header);
};

} // namespace kavuro

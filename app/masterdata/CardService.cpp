/*
 * Checks and stores card holders for enrolment and changes. Every text is checked for storability
 * first. A new number is cleaned as the till reads it, then tested through a CardNumberBook for
 * being empty, taken or carrying a deleted card's history. A NIP is hashed before the row is
 * written. Database errors become failed outcomes, and a race lost to another PC's enrolment
 * becomes a duplicate refusal.
 */
#include "CardService.h"

#include "PasswordHash.h"
#include "Product.h"
#include "Sql.h"

namespace kavuro {

namespace {

const QString kAdded = QStringLiteral("Los Datos del Cliente se agregaron con exito");
const QString kUpdated = QStringLiteral("Los Datos del Cliente se Actualizaron con exito");
const QString kNumberHasHistory =
    QStringLiteral("El Numero de Tarjeta %1 tiene movimientos de una tarjeta que fue eliminada y no se "
                   "puede volver a usar. Escriba otro numero.");

// The enrolment's questions asked of the database, one number at a time.
class StoredNumbers : public CardNumberBook
{
public:
    explicit StoredNumbers(const CardRepository& cards) : m_cards(cards) {}
    bool taken(const QString& number) const override { return m_cards.numberTaken(number); }
    bool hasHistory(const QString& number) const override { return m_cards.numberHasHistory(number); }

private:
    const CardRepository& m_cards;
};

} // namespace

QString CardService::requiredMessage(RequiredField field)
{
    // Nip breaks out to the final return, so every enumerator yields a message.
    switch (field) {
    case RequiredField::CardSerial:
        return QStringLiteral("El campo Tarjeta de Usuario es un dato necesario");
    case RequiredField::FirstName:
        return QStringLiteral("El campo Nombre es un dato necesario");
    case RequiredField::LastName:
        return QStringLiteral("El campo Apellido es un dato necesario");
    case RequiredField::Email:
        return QStringLiteral("El campo Email es un dato necesario");
    case RequiredField::Nip:
        break;
    }
    return QStringLiteral("El campo Nip es un dato necesario");
}

// Uses isEmpty, so a field of blanks counts as filled. A card missing a last name and e-mail, with
// NIPs asked and none typed, gives LastName, Email, Nip.
QList<CardService::RequiredField> CardService::missingFields(const Card& card, const QString& nip, bool nipAsked)
{
    QList<RequiredField> missing;
    const std::pair<RequiredField, const QString*> fields[] = {
        {RequiredField::CardSerial, &card.CardSerial},
        {RequiredField::FirstName, &card.FirstName},
        {RequiredField::LastName, &card.LastName},
        {RequiredField::Email, &card.Email},
    };
    for (const auto& [field, text] : fields)
        if (text->isEmpty())
            missing << field;
    if (nipAsked && nip.isEmpty())
        missing << RequiredField::Nip;
    return missing;
}

QString CardService::duplicateMessage()
{
    return QStringLiteral(" El Numero de Tarjeta ya se encuentra en uso modifique y vuelva a intentar");
}

// Fields are checked in the list's order and the first unstorable one names the refusal; the NIP
// is checked as typed, before hashing.
std::optional<QString> CardService::unstorableField(const Card& card, const QString& nip)
{
    const std::pair<QString, const QString*> fields[] = {
        {QStringLiteral("Tarjeta de Usuario"), &card.CardSerial},
        {QStringLiteral("Nip"), &nip},
        {QStringLiteral("Nombre"), &card.FirstName},
        {QStringLiteral("Apellido"), &card.LastName},
        {QStringLiteral("Email"), &card.Email},
        {QStringLiteral("Telefono"), &card.Phone1},
        {QStringLiteral("Cuidad"), &card.City},
        {QStringLiteral("Estado"), &card.State},
        {QStringLiteral("País"), &card.County},
        {QStringLiteral("Dirección"), &card.Address},
        {QStringLiteral("Código Postal"), &card.Postal},
        {QStringLiteral("Edad"), &card.Age},
        {QStringLiteral("Imagen"), &card.pic},
    };
    for (const auto& [label, text] : fields) {
        if (!isStorableText(*text))
            return QStringLiteral("El campo %1 contiene caracteres que no se pueden guardar").arg(label);
    }
    return std::nullopt;
}

QString CardService::historyMessage(const QString& number)
{
    return kNumberHasHistory.arg(number);
}

std::optional<QString> CardService::refusedNumber(const QString& number, const CardNumberBook& book)
{
    // The order matters: empty, then taken, then history, so the duplicate message wins over the
    // history one for a number that is both.
    if (number.isEmpty())
        return requiredMessage(RequiredField::CardSerial);
    if (book.taken(number))
        return duplicateMessage();
    // Its rows would show under the new holder, and a void of them would reach the new card.
    if (book.hasHistory(number))
        return historyMessage(number);
    return std::nullopt;
}

SaveOutcome CardService::enrol(Card card, const QString& nip) const
{
    // Runs on the raw number; refusedNumber then judges the cleaned one.
    if (const auto refusal = unstorableField(card, nip))
        return SaveOutcome::refused(*refusal);
    // Stored as the till reads it, so a reader finds exactly this card.
    card.CardSerial = CardRepository::cleanCardNumber(card.CardSerial);
    try {
        if (const auto refusal = refusedNumber(card.CardSerial, StoredNumbers(m_repository)))
            return SaveOutcome::refused(*refusal);
        // No NIP stores an empty CustomerNum rather than the hash of an empty text.
        card.CustomerNum = nip.isEmpty() ? QString() : password::hash(nip, password::Strength::Nip);
        try {
            const qint64 id = m_repository.insert(card);
            return SaveOutcome::added(id, kAdded);
        } catch (const AppError&) {
            // Another PC stored the same number since the test: the unique
            // index refused this one, and nothing of it was stored.
            if (m_repository.serialInUse(card.CardSerial))
                return SaveOutcome::refused(duplicateMessage());
            throw;
        }
    } catch (const AppError& e) {
        return SaveOutcome::failed(e);
    }
}

SaveOutcome CardService::change(Card card, const QString& nip) const
{
    if (const auto refusal = unstorableField(card, nip))
        return SaveOutcome::refused(*refusal);
    try {
        card.CustomerNum = nip.isEmpty() ? QString() : password::hash(nip, password::Strength::Nip);
        // False means no row has card.ID; the failure carries code 3021 and the ID, when there is
        // one.
        if (!m_repository.update(card))
            return SaveOutcome::failed(AppError(3021,
                                                QStringLiteral("No existe la tarjeta ") +
                                                    (card.ID ? QString::number(*card.ID) : QString()),
                                                ownErrorSource()));
        return SaveOutcome::updated(*card.ID, kUpdated);
    } catch (const AppError& e) {
        return SaveOutcome::failed(e);
    }
}

} // namespace kavuro

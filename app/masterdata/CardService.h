#pragma once

#include "CardRepository.h"
#include "SaveOutcome.h"

#include <QList>

namespace kavuro {

// What enrolment asks about a clean card number before it is issued: whether
// a stored card, read as the till reads it, has it, and whether transactions
// were stored for it. Enrolment asks the database each time; an import asks
// a copy it read once for a whole file.
class CardNumberBook
{
public:
    virtual ~CardNumberBook() = default;
    virtual bool taken(const QString& number) const = 0;
    virtual bool hasHistory(const QString& number) const = 0;
};

// Enrolling and changing a card holder from the enrolment screen. The NIP
// arrives as typed and is stored hashed; an empty NIP on a change keeps the
// stored one. Never throws: a database failure is a failed outcome.
class CardService
{
public:
    explicit CardService(const DataAccess& data) : m_repository(data) {}

    static QString duplicateMessage();
    // Refuses a number whose transactions outlived its deleted card.
    static QString historyMessage(const QString& number);

    // Adds the card under its number as the till reads it (apostrophes as
    // "-", no blanks around): the number must match no other card read so
    // (also when another PC enrols it at the same moment) and carry no
    // deleted card's transactions. Balances start at 0.
    SaveOutcome enrol(Card card, const QString& nip) const;
    // Changes the holder's data of card.ID; balances are never written.
    SaveOutcome change(Card card, const QString& nip) const;

    // The first text no column can hold, as the message that refuses it.
    static std::optional<QString> unstorableField(const Card& card, const QString& nip);

    // The fields a card must have, in the order they are tested.
    enum class RequiredField
    {
        CardSerial,
        FirstName,
        LastName,
        Email,
        Nip // only when the company asks for NIPs, and only for a new card
    };
    static QString requiredMessage(RequiredField field);
    // The required fields of a new card left empty (a text of blanks is
    // filled), in the order they are tested.
    static QList<RequiredField> missingFields(const Card& card, const QString& nip, bool nipAsked);

    // Why a clean number cannot be enrolled, if it cannot. Throws AppError
    // when the book's database fails.
    static std::optional<QString> refusedNumber(const QString& number, const CardNumberBook& book);

    CardRepository m_repository;
};

} // namespace kavuro

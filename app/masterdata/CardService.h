#pragma once

#include "CardRepository.h"
#include "SaveOutcome.h"

namespace kavuro {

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

private:
    // Why a clean number cannot be enrolled, if it cannot. Throws AppError.
    std::optional<QString> refusedNumber(const QString& number) const;

    CardRepository m_repository;
};

} // namespace kavuro

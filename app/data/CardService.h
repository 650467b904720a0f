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
    CardService(QSqlDatabase db, const SqlDialect& dialect) : m_repository(std::move(db), dialect) {}

    static QString duplicateMessage();

    // Adds the card: the number must be free (also when another PC enrols
    // it at the same moment), balances start at 0.
    SaveOutcome enrol(Card card, const QString& nip) const;
    // Changes the holder's data of card.ID; balances are never written.
    SaveOutcome change(Card card, const QString& nip) const;

    // The first text no column can hold, as the message that refuses it.
    static std::optional<QString> unstorableField(const Card& card, const QString& nip);

private:
    CardRepository m_repository;
};

} // namespace kavuro

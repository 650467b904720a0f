#pragma once

#include "CurrentUser.h"
#include "DataAccess.h"
#include "SaveOutcome.h"

#include <QDateTime>
#include <optional>

namespace kavuro {

// The card holder's say over his data: consent to promotional mail (given
// or withdrawn, with its history), the company's one choice for the cards
// enrolled before consent was asked, and the erasure of the holder's data
// that keeps the card, its balances and its rows. Rights are checked here,
// not only by the screens. Never throws: a database failure is a failed outcome.
class HolderPrivacyService
{
public:
    HolderPrivacyService(const DataAccess& data, CurrentUserInfo user, QDateTime now)
        : m_data(data), m_user(std::move(user)), m_now(std::move(now))
    {
    }

    // How the consent was recorded, as its history shows it.
    static QString fromEnrolment() { return QStringLiteral("Alta de la tarjeta"); }
    static QString fromCardScreen() { return QStringLiteral("Pantalla de la tarjeta"); }
    static QString fromReply() { return QStringLiteral("Solicitud de baja por correo"); }

    SaveOutcome recordConsent(qint64 cardId, bool accepted, const QString& source) const;
    // One click on the card's screen: no more promotions.
    SaveOutcome withdraw(qint64 cardId) const;
    // An unsubscribe reply: its subject ("Baja <token>") or the token alone.
    SaveOutcome withdrawByReply(const QString& subjectOrToken) const;

    // The highest card ID enrolled before consent was asked, while the
    // company has not chosen what those cards get.
    std::optional<qint64> existingCardsToChoose() const;
    SaveOutcome chooseForExistingCards(bool accepted) const;

    // Erases the holder's personal data from the card and every card he held
    // before or after a replacement. Only an Administrador or Gerente, with a
    // reason, and only once no card of his holds wallet money or points.
    SaveOutcome anonymise(qint64 cardId, const QString& reason) const;

    static QString anonymisedText() { return QStringLiteral("Titular anonimizado"); }
    static QString notAllowedMessage();
    static QString backupNotice();

private:
    // Who recorded a change, as the history and the card show it.
    QString recorder() const;

    DataAccess m_data;
    CurrentUserInfo m_user;
    QDateTime m_now;
};

} // namespace kavuro

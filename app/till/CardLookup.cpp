/*
 * Looks up a till card by its typed number and decides whether the till may show it. The number is
 * cleaned and checked for storable characters. The card is then read through CardRepository, with
 * one retry on a lost server session. It is judged in this order: the NIP when the company
 * requires one, then manual expiry, then the active state for the points till or the blacklist for
 * the wallet till. Each refusal carries an information message; a card that passes is copied into
 * a CardInfo with outcome Shown.
 */
#include "CardLookup.h"

#include "CardRepository.h"
#include "PasswordHash.h"
#include "Sql.h"
#include "StoredDate.h"

namespace kavuro {

namespace {

const QString kNotFound = QStringLiteral("Esta Tarjeta no cuenta con registros");
const QString kWrongNip = QStringLiteral("revise su numero de Nip y Vuelva a Intentar");
const QString kExpired = QStringLiteral(" Por favor revise esta tarjeta ya que esta Vencida!!");
const QString kInactive = QStringLiteral(" Por favor revise esta tarjeta ya que esta Inactiva!!");
const QString kBlacklisted = QStringLiteral(" Por favor revise esta tarjeta ya que esta Boletinada!!");

constexpr int kManualExpiry = 4;

LookupResult refused(LookupResult::Outcome outcome, const QString& text)
{
    LookupResult result;
    // Only the outcome and message are set; the card is left at its default for every refusal.
    result.outcome = outcome;
    result.message = TillMessage::information(text);
    return result;
}

} // namespace

CardLookup::CardLookup(QSqlDatabase db, CompanyRules rules, TillKind kind)
    : m_db(std::move(db)), m_rules(std::move(rules)), m_kind(kind)
{
}

QString CardLookup::cleanCardNumber(const QString& typed)
{
    return CardRepository::cleanCardNumber(typed);
}

QString CardLookup::stateRefusal(TillKind kind)
{
    // The points till refuses with the inactive message, and any other kind with the blacklist
    // message.
    return kind == TillKind::Points ? kInactive : kBlacklisted;
}

bool CardLookup::nipMatches(const QString& storedNip, const QString& typedNip) const
{
    if (storedNip.isEmpty())
        return true; // a card without a NIP accepts any
    return password::verify(storedNip, typedNip);
}

LookupResult CardLookup::findCard(const QString& typedNumber, const QString& typedNip,
                                  const QDate& today) const
{
    const QString number = cleanCardNumber(typedNumber);
    // No stored number holds such a character: the answer is "not found" on either engine.
    if (!isStorableText(number))
        return refused(LookupResult::Outcome::NotFound, kNotFound);
    // Errors other than the retried lost session pass out of findCard to its caller.
    const std::optional<Card> card = read(number, today);
    if (!card)
        return refused(LookupResult::Outcome::NotFound, kNotFound);
    return judge(*card, typedNip, today);
}

std::optional<Card> CardLookup::read(const QString& number, const QDate& today) const
{
    // A read changes nothing: on a session the server ended under it, it is read again once.
    for (int attempt = 0;; ++attempt) {
        try {
            reopenIfSessionEnded(m_db);
            return CardRepository::findForTill(m_db, number, today);
        } catch (const AppError& e) {
            // Any other error, or a second lost session, is rethrown, so at most two reads are
            // tried.
            if (e.number() != kSessionLostError || attempt > 0)
                throw;
        }
    }
}

LookupResult CardLookup::judge(const Card& stored, const QString& typedNip, const QDate& today) const
{
    // When no NIP is required, any typed NIP passes. The stored NIP is CustomerNum, checked with
    // password::verify.
    if (m_rules.nipRequired() && !nipMatches(stored.CustomerNum, typedNip))
        return refused(LookupResult::Outcome::WrongNip, kWrongNip);

    // Only cards in manual expiry mode expire here, and a date equal to today already counts: a
    // card expiring on the 10th is refused on the 10th.
    if (stored.ExpMode == kManualExpiry && stored.ExpDate.isValid() && stored.ExpDate.date() <= today)
        return refused(LookupResult::Outcome::Expired, kExpired);

    // A Null or unreadable status is not valid; a Null Boletin counts as set.
    if (m_kind == TillKind::Points && stored.Active != 0)
        return refused(LookupResult::Outcome::Inactive, stateRefusal(m_kind));
    // Each till checks only its own field: the wallet till checks Boletin, and the points till
    // checks Active.
    if (m_kind == TillKind::Wallet && stored.Boletin != false)
        return refused(LookupResult::Outcome::Blacklisted, stateRefusal(m_kind));

    CardInfo card;
    card.CardSerial = stored.CardSerial;
    card.FirstName = stored.FirstName;
    card.LastName = stored.LastName;
    card.SumAmount = stored.SumAmount;
    card.LoyaltyPoint = stored.LoyaltyPoint;
    card.AvailableAmount = stored.AvailableAmount;
    card.LastVisited = stored.LastVisited;
    // Only the date part of the stored expiry is passed on.
    card.ExpDate = stored.ExpDate.date();
    card.PointsLapsed = stored.PointsLapsed;

    LookupResult result;
    result.outcome = LookupResult::Outcome::Shown;
    result.card = card;
    return result;
}

} // namespace kavuro

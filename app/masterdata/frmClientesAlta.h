#pragma once

#include "CardRepository.h"
#include "EditScreen.h"
#include "ScreenRegistry.h"

#include <QDate>
#include <memory>

class QComboBox;

namespace Ui {
class frmClientesAlta;
}

namespace kavuro {

// The enrolment screen: issues a card (new mode) or edits the holder's data
// of an issued card (edit mode, opened with screenkeys::idArg()). Balances
// are shown, never written; the NIP is asked for when the company uses NIPs
// and stored hashed. Every way out of it by its own buttons goes back to the
// card holder list.
class frmClientesAlta : public EditScreen
{
    Q_OBJECT

public:
    explicit frmClientesAlta(ScreenContext& context, QWidget* parent = nullptr);
    ~frmClientesAlta() override;

    // Loads the card with this ID and switches to edit mode; an ID that is
    // not on file leaves the screen in new mode.
    void showRecord(qint64 id);
    bool editMode() const { return m_editMode; }

    // Card to boxes, and boxes to card (the NIP box apart).
    void load(const Card& card);
    Card form() const;

    void CommandPass(const QString& srcPerformWhat) override;

    // "Ajuste": adds or takes wallet money or points; the shown balances follow.
    void cmdAjuste_Click();
    // "Reponer tarjeta": moves the balances to a new card and shows that card.
    void cmdReponer_Click();
    // The holder's say over his data: withdraw consent in one click, a copy
    // of everything held (previewed or mailed), and the erasure.
    void cmdRetirarPromociones_Click();
    void cmdDatosTitular_Click();
    void cmdEnviarDatos_Click();
    void cmdAnonimizar_Click();

private:
    void opening();
    void fillNames(QComboBox* box, const QString& settingType, const QString& procedure);
    void findstates();
    void findCity();
    void findCountry();
    void addName(QComboBox* box, const QString& settingType);
    void showPhoto();
    void browsePhoto();
    void showExpiryDate(bool shown);
    void expiryChosen(const QString& text);
    void showNip(bool required);
    bool requireFields();
    void save();
    void showFailure(const SaveOutcome& outcome);
    void afterSaved(const SaveOutcome& outcome) override;
    void leave();
    void showCardActions();
    void showConsent(const Card& card);
    void showAnonymised(const QDateTime& when);
    // Records the consent box after a save, when it is new or was changed.
    bool recordConsent(qint64 cardId);
    std::optional<QString> askAnonymiseReason();
    std::optional<qint64> cardId() const;

    std::unique_ptr<Ui::frmClientesAlta> m_ui;
    bool m_editMode = false;
    // The card's state and last visit as opened: a save writes them only when
    // changed here, so it cannot undo what a till or a card replacement on
    // another PC wrote since.
    QString m_openedStatus;
    QDate m_openedLastVisit;
    bool m_openedConsent = false;
    bool m_anonymised = false;
    bool m_nipShown = false;
    bool m_leaving = false;
};

// The registry's factory: a child screen; screenkeys::idArg() opens a card to edit.
QWidget* createCardEnrolmentScreen(ScreenContext& context, const ScreenArgs& args, QWidget* parent);

} // namespace kavuro

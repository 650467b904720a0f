#pragma once

#include "CardLookup.h"
#include "ChildScreen.h"
#include "CompanyRules.h"
#include "Errors.h"
#include "ReaderBurst.h"
#include "ReceiptBuilder.h"
#include "TillService.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QStatusBar;
class QKeyEvent;

namespace Ui {
class TillScreen;
}

namespace kavuro {

// What the points and the wallet till share: the card fields and their
// lookup, the keypad, the receipt box, the status bar and the screen-level
// keys. The screens add their transaction fields and operations.
class TillScreen : public ChildScreen
{
    Q_OBJECT

public:
    static QColor nextFieldColour() { return QColor(255, 255, 185); }

    const std::optional<CardInfo>& shownCard() const { return m_card; }

    // The records screen asked for by "Registros" is open: this one hides.
    void requestedScreenOpened(const QString& key) override;

    // When a key was pressed, in milliseconds, as the keyboard said (nullopt
    // when not known). Tests drive a card reader's burst through it.
    using KeyClock = std::function<std::optional<qint64>(const QKeyEvent&)>;
    void setKeyClock(KeyClock clock) { m_keyClock = std::move(clock); }

protected:
    TillScreen(ScreenContext& context, TillKind kind, const QString& screenName, const QString& subject,
               QWidget* parent);

    ~TillScreen() override;

    // Reads the company's rules, the user's limits and the till's printer and
    // fills the header and status bar; the screen calls it once its fields are connected.
    void open();

    virtual void afterCardShown() = 0;
    // The shown card's balances into the screen's balance fields, or out of them.
    virtual void showBalances() = 0;
    virtual void clearBalances() = 0;
    virtual void clearOwnFields() = 0;
    // Empties the boxes an amount is typed into: a new card read starts afresh.
    virtual void clearAmounts() = 0;
    virtual void enterPressed() = 0;
    virtual void downPressed() = 0;

    void findCard();
    void clearScreen();
    // Shows a refusal and applies what it asks of the amount box.
    void applyRefusal(const TillResult& result, QWidget* receiptBox);
    // Builds and shows the receipt, prints it when the company says so, clears the screen.
    void finishStored(const TillResult& result, ReceiptRequest request);
    // What the screen adds to the typed values of one operation: its
    // identity, and whether the cashier confirmed a large amount.
    struct OperationGrant
    {
        OperationId operation;
        bool confirmed = false;
    };
    using Operation = std::function<TillResult(const OperationGrant&, const std::optional<Approver>&)>;
    // Runs an operation, asking the cashier to confirm a large amount and an
    // approver for one above the cashier's limit. A database failure, or an
    // outcome the server could not tell, is shown and leaves the fields as they are.
    std::optional<TillResult> runOperation(const Operation& operation);

    static void setFieldColour(QWidget* field, bool next);
    // An amount box takes digits and one decimal separator, says why it
    // refuses any other keystroke, and tells a card reader's burst from typing.
    void watchAmountBox(QLineEdit* box);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    // The form of both tills: each keeps its own fields ("Registros" asks
    // for the records screen, and this one hides once it opened).
    std::unique_ptr<Ui::TillScreen> m_ui;
    TillKind m_kind;
    QString m_screenName;
    CompanyRules m_rules;
    std::unique_ptr<CardLookup> m_lookup;
    std::unique_ptr<TillService> m_service;
    std::unique_ptr<ReceiptBuilder> m_receipts;
    std::optional<CardInfo> m_card;
    QString m_printerName;

    QStatusBar* m_statusBar = nullptr;

private:
    void setUpForm(const QString& subject);
    void dropOtherTillsFields();
    void addStatusBar();
    void keypadPressed(const QString& caption);
    void selectTillPrinter();
    void fillStatusBar();
    bool codigoKey(QKeyEvent* key);
    void showCard(const CardInfo& card);
    // "Vencen 120.00 el 31/01/2027" for the card's points that lapse next.
    void showNextExpiry(const QString& cardSerial);
    void forgetCard();
    void cardNumberEdited(const QString& text);
    bool amountBoxKey(QLineEdit* box, QKeyEvent* key);
    // A reader's burst typed into an amount box: the number is the next card.
    void cardReadIntoAmount(const QString& number);
    void showAmountNote(const QString& note);
    // True (and says so) when a keystroke of the amount was refused since it
    // was last looked at: the amount shown is not all that was typed.
    bool amountLostKeystrokes();
    void reprintReceipt();
    bool printReceipt(const QString& receipt, qint64 transId);
    void showDatabaseTrouble(const AppError& error, const QString& consequence);
    std::optional<LookupResult> lookUp();
    ReaderBurst m_burst;
    KeyClock m_keyClock;
    QList<QLineEdit*> m_amountBoxes;
    // The operation of the card shown, until it is stored or another card is read.
    OperationId m_operation;
    // The last receipt built, as it prints, for "Reimprimir".
    qint64 m_lastReceiptId = 0;
    QString m_lastReceipt;
    QList<QLabel*> m_panels;
};

} // namespace kavuro

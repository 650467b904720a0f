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

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTextEdit;
class QKeyEvent;
class DecoratedFrame;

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

    // Builds the common fields; the screen adds its own to form() before open().
    QGridLayout* form() const { return m_form; }
    // The credit and debit buttons with their key legends, "Registros" (which
    // asks for the records screen, and hides this one once it opened) and the
    // close button.
    void addOperationButtons(QPushButton* credit, QPushButton* debit, QPushButton* records);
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
    static QLabel* caption(const QString& text, QWidget* parent);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    TillKind m_kind;
    QString m_screenName;
    CompanyRules m_rules;
    std::unique_ptr<CardLookup> m_lookup;
    std::unique_ptr<TillService> m_service;
    std::unique_ptr<ReceiptBuilder> m_receipts;
    std::optional<CardInfo> m_card;
    QString m_printerName;

    QLineEdit* m_txtEstatus = nullptr;
    QLineEdit* m_txtCodigo = nullptr;
    QLineEdit* m_txtLast = nullptr;
    QLineEdit* m_txtVigencia = nullptr;
    QLineEdit* m_txtNip = nullptr;
    QLabel* m_lblNip = nullptr;
    QLabel* m_lblCardName = nullptr;
    QLineEdit* m_txtAdd = nullptr;
    QLabel* m_lblReciboNum = nullptr;
    QLabel* m_lblOperador = nullptr;
    QLabel* m_lblSucursal = nullptr;
    QTextEdit* m_txtTicket = nullptr;
    QPushButton* m_cmdCe = nullptr;
    QPushButton* m_cmdCerrar = nullptr;
    QPushButton* m_cmdReimprimir = nullptr;
    QLabel* m_lblAvisoCantidad = nullptr;
    QList<QPushButton*> m_cmdDigits;
    QStatusBar* m_statusBar = nullptr;

private:
    void buildCommon(const QString& subject);
    QWidget* buildKeypad();
    void keypadPressed(const QString& caption);
    void selectTillPrinter();
    void fillStatusBar();
    bool codigoKey(QKeyEvent* key);
    void showCard(const CardInfo& card);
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
    // A button with its key legend below it.
    static QWidget* withLegend(QPushButton* button, const QString& legend, QWidget* parent);

    ReaderBurst m_burst;
    KeyClock m_keyClock;
    QList<QLineEdit*> m_amountBoxes;
    // The operation of the card shown, until it is stored or another card is read.
    OperationId m_operation;
    // The last receipt built, as it prints, for "Reimprimir".
    qint64 m_lastReceiptId = 0;
    QString m_lastReceipt;
    QGridLayout* m_form = nullptr;
    QHBoxLayout* m_buttons = nullptr;
    QList<QLabel*> m_panels;
};

} // namespace kavuro

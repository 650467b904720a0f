#pragma once

#include "CardLookup.h"
#include "ChildScreen.h"
#include "CompanyRules.h"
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
    virtual void enterPressed() = 0;
    virtual void downPressed() = 0;

    void findCard();
    void clearScreen();
    // Shows a refusal and applies what it asks of the amount box.
    void applyRefusal(const TillResult& result, QWidget* receiptBox);
    // Builds and shows the receipt, prints it when the company says so, clears the screen.
    void finishStored(const TillResult& result, ReceiptRequest request);
    // Runs an operation; a database failure is shown and leaves the fields as they are.
    std::optional<TillResult> runOperation(const std::function<TillResult()>& operation);

    static void setFieldColour(QWidget* field, bool next);
    // An amount box takes no keystroke past what a money column holds.
    static void limitAmountBox(QLineEdit* box);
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
    // A button with its key legend below it.
    static QWidget* withLegend(QPushButton* button, const QString& legend, QWidget* parent);

    QGridLayout* m_form = nullptr;
    QHBoxLayout* m_buttons = nullptr;
    QList<QLabel*> m_panels;
};

} // namespace kavuro

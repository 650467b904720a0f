#pragma once

#include "TillScreen.h"

class QLineEdit;
class QPushButton;

namespace kavuro {

// The wallet till: loads value onto a card and takes payments from it.
class frmMonedero : public TillScreen
{
    Q_OBJECT

public:
    explicit frmMonedero(ScreenContext& context, QWidget* parent = nullptr);

private:
    void buildFields();
    void afterCardShown() override;
    void showBalances() override;
    void clearBalances() override;
    void clearOwnFields() override;
    void clearAmounts() override;
    void enterPressed() override;
    void downPressed() override;
    void amountChanged();
    void load();
    void payment();
    void store(bool isPayment);

    QLineEdit* m_txtRecibo = nullptr;
    QLabel* m_lblSaldoPuntos = nullptr;
    QLabel* m_lblSaldoNew = nullptr;
    QLabel* m_lblNewA = nullptr;
};

} // namespace kavuro

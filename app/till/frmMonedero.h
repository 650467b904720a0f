#pragma once

#include "TillScreen.h"

namespace kavuro {

// The wallet till: loads value onto a card and takes payments from it.
class frmMonedero : public TillScreen
{
    Q_OBJECT

public:
    explicit frmMonedero(ScreenContext& context, QWidget* parent = nullptr);

private:
    void connectFields();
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
};

} // namespace kavuro

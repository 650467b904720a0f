#pragma once

#include "TillScreen.h"

namespace kavuro {

// The points till: awards points on a purchase and redeems them.
class frmPuntos : public TillScreen
{
    Q_OBJECT

public:
    explicit frmPuntos(ScreenContext& context, QWidget* parent = nullptr);

    // Used by the help panels.
    void setPurchaseText(const QString& text);
    void focusReceipt(bool markNext);

private:
    void connectFields();
    void afterCardShown() override;
    void showBalances() override;
    void clearBalances() override;
    void clearOwnFields() override;
    void clearAmounts() override;
    void enterPressed() override;
    void downPressed() override;
    void txtCompra_Change();
    void award();
    void redemption();
    void
    store(const std::function<TillResult(const PointsInput&, const std::optional<Approver>&)>& operation);
    PointsInput input(const OperationGrant& grant) const;
};

} // namespace kavuro

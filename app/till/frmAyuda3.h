#pragma once

#include <QWidget>

class QLabel;

namespace kavuro {

class frmPuntos;

// Help panel of the receipt box: how points are awarded and redeemed.
class frmAyuda3 : public QWidget
{
    Q_OBJECT

public:
    explicit frmAyuda3(frmPuntos* till);

private:
    void showAward(bool award);

    frmPuntos* m_till;
    QLabel* m_awardPicture = nullptr;
    QLabel* m_awardText = nullptr;
    QLabel* m_redeemPicture = nullptr;
    QLabel* m_redeemText1 = nullptr;
    QLabel* m_redeemText2 = nullptr;
};

} // namespace kavuro

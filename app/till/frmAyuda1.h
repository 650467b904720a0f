#pragma once

#include <QWidget>

class QLineEdit;

namespace kavuro {

class frmPuntos;

// Help panel of the purchase box: copies a purchase, or 0 for a redemption,
// into the points till.
class frmAyuda1 : public QWidget
{
    Q_OBJECT

public:
    explicit frmAyuda1(frmPuntos* till);

private:
    void copy(QLineEdit* from);

    frmPuntos* m_till;
    QLineEdit* m_txtSubtotal = nullptr;
    QLineEdit* m_txtRedimir = nullptr;
};

} // namespace kavuro

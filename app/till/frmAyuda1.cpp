/*
 * Builds a frameless help window for the points till with two boxes: a purchase amount to award
 * points on, and a redemption box preset to 0. Each box's OK button copies that box's text into
 * the till's purchase box, moves the till's focus to the receipt, and closes the window.
 */
#include "frmAyuda1.h"

#include "HelpPanel.h"
#include "frmPuntos.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kavuro {

frmAyuda1::frmAyuda1(frmPuntos* till) : QWidget(till, Qt::Window | Qt::FramelessWindowHint), m_till(till)
{
    setObjectName(QStringLiteral("frmAyuda1"));
    // A closed panel is freed, not hidden, so it is never reused; as the till's child it never
    // outlives m_till.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* grid = new QGridLayout;
    auto* addTitle = new QLabel(QStringLiteral("¿Agregar Puntos?"), this);
    auto* addText = new QLabel(
        QStringLiteral("Agrege la Cantidad total de la Venta. Generalmente se usa el SubTotal antes de IVA."),
        this);
    addText->setWordWrap(true);
    m_txtSubtotal = new QLineEdit(this);
    m_txtSubtotal->setObjectName(QStringLiteral("txtSubtotal"));
    auto* okAdd = new QPushButton(QStringLiteral("ok Agregar"), this);
    okAdd->setObjectName(QStringLiteral("cmdOkAgregar"));
    auto* redeemTitle = new QLabel(QStringLiteral("¿Redimir Puntos?"), this);
    auto* redeemText =
        new QLabel(QStringLiteral("Para Remidir Puntos escriba \" 0 \" en \"Compra Por:\""), this);
    redeemText->setWordWrap(true);
    // Starts at 0, the purchase the redemption text tells the cashier to type when points are
    // redeemed.
    m_txtRedimir = new QLineEdit(QStringLiteral("0"), this);
    m_txtRedimir->setObjectName(QStringLiteral("txtRedimir"));
    auto* okRedeem = new QPushButton(QStringLiteral("ok Redimir"), this);
    okRedeem->setObjectName(QStringLiteral("cmdOkRedimir"));
    for (QLabel* title : {addTitle, redeemTitle})
        title->setStyleSheet(QStringLiteral("font-weight: bold"));

    // Rows 0 to 2 hold the award part and rows 3 to 5 the redemption part; titles and texts span
    // all three columns, and each part's box and OK button share one row.
    grid->addWidget(addTitle, 0, 0, 1, 3);
    grid->addWidget(addText, 1, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Compra Por:"), this), 2, 0);
    grid->addWidget(m_txtSubtotal, 2, 1);
    grid->addWidget(okAdd, 2, 2);
    grid->addWidget(redeemTitle, 3, 0, 1, 3);
    grid->addWidget(redeemText, 4, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Compra Por:"), this), 5, 0);
    grid->addWidget(m_txtRedimir, 5, 1);
    grid->addWidget(okRedeem, 5, 2);
    helpPanel::build(this, grid);

    connect(okAdd, &QPushButton::clicked, this, [this] { copy(m_txtSubtotal); });
    connect(okRedeem, &QPushButton::clicked, this, [this] { copy(m_txtRedimir); });
}

void frmAyuda1::copy(QLineEdit* from)
{
    // The text is passed as typed, with no parsing here, so an empty or non-numeric box reaches
    // the till's purchase box unchanged.
    m_till->setPurchaseText(from->text());
    m_till->focusReceipt(false);
    close();
}

} // namespace kavuro

/*
 * Builds a frameless help window for the points till that explains how points are awarded and
 * redeemed. Two buttons switch between an award part (one icon, one text) and a redemption part
 * (one icon, two texts). Both parts start hidden. A switch shows one part, hides the other and
 * resizes the window to the height the shown texts need. OK moves the till's focus to the receipt
 * and closes the window, which frees itself; it does this whichever part is showing, or none.
 */
#include "frmAyuda3.h"

#include "HelpPanel.h"
#include "frmPuntos.h"

#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStyle>

namespace kavuro {

namespace {

const QString kAwardText =
    QStringLiteral("Agrege el Numero de Recibo o Ticket tambien puede ser el No. de Factura o Remision. Una "
                   "ves Realizado esto "
                   "solo Oprima el signo \"+\"Los Puntos seran agregados automaticamente.");
const QString kRedeemText1 = QStringLiteral("Existen distintas maneras de redimir Puntos y esa depende de "
                                            "cada uno de los negocios. En algunos casos las "
                                            "Empresas toman los Puntos como valor Monetario, si este es el "
                                            "caso existen algunos sistemas de punto de venta "
                                            "que aceptan agregar formas de pago variables. Allí usted puede "
                                            "agregar una Llamada Puntos. En \"Concepto o No. "
                                            "De Recibo\".  Esciba el No. de Recibo y en \" Cantidad \" el "
                                            "numero de Puntos que va a Redimir y Oprima el Signo "
                                            "de \"-\"");
const QString kRedeemText2 = QStringLiteral("Otra forma es simplemente ofrecer regalos al Llegar a cierta "
                                            "cantidad de Puntos. Si Usted otorga Regalos esciba "
                                            "\"Canje por Regalo\" en el Campo \"Concepto o No. De Recibo\". "
                                            "A continuacion escriba en \" Cantidad \" el numero "
                                            "de Puntos que va a Redimir y Oprima el Signo de \"-\"");

// Makes a named, word-wrapped label; the wrapping makes each text's height depend on the window's
// width, which showAward resizes for.
QLabel* text(const QString& content, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(content, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

// Takes the icon from the parent's style and draws it at 48 by 48 pixels, so it follows the
// platform's look.
QLabel* picture(QStyle::StandardPixmap icon, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(parent->style()->standardIcon(icon).pixmap(48, 48));
    return label;
}

} // namespace

frmAyuda3::frmAyuda3(frmPuntos* till) : QWidget(till, Qt::Window | Qt::FramelessWindowHint), m_till(till)
{
    setObjectName(QStringLiteral("frmAyuda3"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* grid = new QGridLayout;
    auto* award = new QPushButton(QStringLiteral("¿Otorga Puntos?"), this);
    award->setObjectName(QStringLiteral("cmdOtorga"));
    auto* redeem = new QPushButton(QStringLiteral("¿Redimir Puntos?"), this);
    redeem->setObjectName(QStringLiteral("cmdRedimir"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOk"));
    m_awardPicture = picture(QStyle::SP_DialogApplyButton, this);
    m_awardText = text(kAwardText, QStringLiteral("lblOtorga"), this);
    m_redeemPicture = picture(QStyle::SP_DialogResetButton, this);
    m_redeemText1 = text(kRedeemText1, QStringLiteral("lblRedimir1"), this);
    m_redeemText2 = text(kRedeemText2, QStringLiteral("lblRedimir2"), this);

    grid->addWidget(award, 0, 0);
    grid->addWidget(redeem, 0, 1);
    // Icons sit in column 0 at the top of their text; the second redemption text gets row 3 to
    // itself, under the first, with no icon beside it.
    grid->addWidget(m_awardPicture, 1, 0, Qt::AlignTop);
    grid->addWidget(m_awardText, 1, 1);
    grid->addWidget(m_redeemPicture, 2, 0, Qt::AlignTop);
    grid->addWidget(m_redeemText1, 2, 1);
    grid->addWidget(m_redeemText2, 3, 1);
    grid->addWidget(ok, 4, 1, Qt::AlignRight);
    // Every part starts hidden, so the first view shows only the two switch buttons and OK, until
    // a switch shows one part.
    for (QWidget* hidden : {static_cast<QWidget*>(m_awardPicture), static_cast<QWidget*>(m_awardText),
                            static_cast<QWidget*>(m_redeemPicture), static_cast<QWidget*>(m_redeemText1),
                            static_cast<QWidget*>(m_redeemText2)})
        hidden->hide();
    helpPanel::build(this, grid);

    connect(award, &QPushButton::clicked, this, [this] { showAward(true); });
    connect(redeem, &QPushButton::clicked, this, [this] { showAward(false); });
    // OK passes true to focusReceipt, where frmAyuda1's buttons pass false.
    connect(ok, &QPushButton::clicked, this, [this] {
        m_till->focusReceipt(true);
        close();
    });
}

void frmAyuda3::showAward(bool award)
{
    // true shows only the award icon and text; false shows only the redemption icon and both
    // redemption texts. After any switch exactly one part is visible.
    m_awardPicture->setVisible(award);
    m_awardText->setVisible(award);
    m_redeemPicture->setVisible(!award);
    m_redeemText1->setVisible(!award);
    m_redeemText2->setVisible(!award);
    // Wrapped texts need the height for the panel's fixed width.
    layout()->invalidate();
    // invalidate drops the sizes cached before the switch and activate works them out again.
    // totalHeightForWidth then gives the height the visible wrapped labels need at the current
    // width. The width stays the same; only the height follows the shown part, so going from the
    // one award text to the two redemption texts makes the window taller.
    layout()->activate();
    resize(width(), layout()->totalHeightForWidth(width()));
}

} // namespace kavuro

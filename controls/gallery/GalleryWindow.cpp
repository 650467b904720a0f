/*
 * Builds a demo window for the controls. A title bar sits on top, the keyboard with the keypad and
 * a gradient sits on the left, two nested decorated frames around a sample receipt sit on the
 * right, and a label sits at the bottom. Both key signals lead to showKey, which rewrites that
 * label with the signal's name and the key text. The builders return parentless widgets, and the
 * layouts reparent them to the window.
 */
#include "GalleryWindow.h"

#include <DecoratedFrame.h>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <b8TitleBar.h>
#include <clsGrad.h>
#include <xcKeyboard.h>
#include <xcKeypad.h>

namespace {

// Paints a clsGrad over its whole area.
class GradientView : public QWidget
{
public:
    // The angle goes to clsGrad, and the minimum size keeps a visible area for it in the narrow
    // lower row.
    explicit GradientView(float angle, QWidget* parent = nullptr) : QWidget(parent)
    {
        m_gradient.setAngle(angle);
        setMinimumSize(220, 150);
    }

protected:
    // clsGrad draws straight onto the widget on every paint; unlike the frame header, nothing is
    // cached.
    void paintEvent(QPaintEvent*) override { m_gradient.Draw(this); }

private:
    clsGrad m_gradient;
};

QLabel* sectionLabel(const QString& text)
{
    auto* label = new QLabel(text);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

const char* const SampleReceipt = "      ABARROTES LA ESPERANZA\n"
                                  "  Av. Juárez 120, Centro\n"
                                  "----------------------------------\n"
                                  "Recibo:   000124\n"
                                  "Tarjeta:  4000123412341234\n"
                                  "Cliente:  MARÍA PÉREZ LÓPEZ\n"
                                  "Compra:               250.00\n"
                                  "Puntos ganados:        12.50\n"
                                  "Saldo de puntos:      310.75\n"
                                  "----------------------------------\n"
                                  "      ¡Gracias por su compra!\n";

} // namespace

GalleryWindow::GalleryWindow(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Kavuro — galería de controles"));
    auto* content = new QHBoxLayout;
    // Stretch factors 3 and 2 split the spare width between keyboards and frames in that ratio.
    content->addWidget(createKeyboards(), 3);
    content->addWidget(createFrames(), 2);

    // The label is created after the keyboards are connected, which works because showKey only
    // runs on a key press, after the constructor has returned.
    m_lastKey = new QLabel(QStringLiteral("Pulse una tecla del teclado o del teclado numérico."));
    m_lastKey->setObjectName(QStringLiteral("lblLastKey"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(createTitleBar());
    layout->addLayout(content, 1);
    layout->addWidget(m_lastKey);
}

QWidget* GalleryWindow::createTitleBar()
{
    auto* titleBar = new b8TitleBar;
    titleBar->setCaption(QStringLiteral("Tarjetas de clientes"));
    titleBar->setCaptionFont(QFont(QStringLiteral("Arial"), 10, QFont::Bold));
    titleBar->setForeColor(0);
    titleBar->setBackColor(16761024);
    return titleBar;
}

QWidget* GalleryWindow::createKeyboards()
{
    auto* keyboard = new xcKeyboard;
    keyboard->setMinimumSize(600, 250);
    connect(keyboard, &xcKeyboard::Keyboard, this,
            [this](const QString& text) { showKey(QStringLiteral("Keyboard"), text); });
    auto* keypad = new xcKeypad;
    keypad->setMinimumSize(200, 250);
    // Digit keys carry an int and show with "(número)", so 7 shows as "7 (número)"; the keypad's
    // text keys such as "Clear" show as they are.
    connect(keypad, &xcKeypad::Key, this, [this](const QVariant& value) {
        showKey(QStringLiteral("Key"), value.typeId() == QMetaType::Int
                                           ? QStringLiteral("%1 (número)").arg(value.toInt())
                                           : value.toString());
    });

    auto* lower = new QHBoxLayout;
    auto* padColumn = new QVBoxLayout;
    padColumn->addWidget(sectionLabel(QStringLiteral("xcKeypad")));
    padColumn->addWidget(keypad);
    auto* gradientColumn = new QVBoxLayout;
    gradientColumn->addWidget(sectionLabel(QStringLiteral("clsGrad, 315°")));
    gradientColumn->addWidget(createGradient(), 1);
    lower->addLayout(padColumn);
    lower->addLayout(gradientColumn, 1);

    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(sectionLabel(QStringLiteral("xcKeyboard")));
    column->addWidget(keyboard);
    column->addLayout(lower, 1);
    return box;
}

QWidget* GalleryWindow::createGradient()
{
    return new GradientView(315.0f);
}

QWidget* GalleryWindow::createFrames()
{
    auto* receipt = new QPlainTextEdit(QString::fromUtf8(SampleReceipt));
    receipt->setReadOnly(true);
    receipt->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 9));

    auto* inner = new DecoratedFrame(QStringLiteral("Recibo"));
    inner->setWidget(receipt);
    // The trailing space is trimmed when the caption is measured and painted.
    auto* outer = new DecoratedFrame(QStringLiteral("Puntos de Lealtad "));
    outer->setWidget(inner);
    outer->setMinimumWidth(330);
    return outer;
}

void GalleryWindow::showKey(const QString& source, const QString& text)
{
    // A keypad Clear, for example, shows as Key: "Clear".
    m_lastKey->setText(QStringLiteral("%1: \"%2\"").arg(source, text));
}

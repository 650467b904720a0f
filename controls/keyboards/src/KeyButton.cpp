/*
 * Builds the key buttons. Each gets a style sheet whose face colour depends on its kind, the
 * shared bold key font and no focus. paintEvent then draws an optional lamp over the normal button
 * face.
 */
#include "KeyButton.h"

#include <QFontDatabase>
#include <QPainter>

namespace {

QString styleFor(KeyButton::Kind kind)
{
    // Grey keys keep this face; only Digit and Letter change it.
    const char* face = "#c0c0c0";
    if (kind == KeyButton::Kind::Digit)
        face = "#ffd9a8";
    else if (kind == KeyButton::Kind::Letter)
        face = "#bcd7f5";
    return QStringLiteral("QPushButton { background: %1; color: black; border: 1px solid #7a7a7a;"
                          " border-radius: 4px; padding: 2px; }"
                          "QPushButton:pressed { background: #8f8f8f; color: white; }")
        .arg(QLatin1String(face));
}

} // namespace

KeyButton::KeyButton(const QString& caption, Kind kind, QWidget* parent) : QPushButton(caption, parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoDefault(false);
    setFont(keyFont());
    setStyleSheet(styleFor(kind));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void KeyButton::setLamp(const QColor& colour)
{
    // An unchanged colour skips the repaint.
    if (m_lamp == colour)
        return;
    m_lamp = colour;
    update();
}

QSize KeyButton::sizeHint() const
{
    return {40, 40};
}

QSize KeyButton::minimumSizeHint() const
{
    return {24, 24};
}

QFont KeyButton::keyFont()
{
    // The check runs once per process, on the first font request. Where Verdana is missing, it is
    // mapped to DejaVu Sans.
    static const bool substituted = [] {
        if (!QFontDatabase::families().contains(QStringLiteral("Verdana")))
            QFont::insertSubstitution(QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"));
        return true;
    }();
    Q_UNUSED(substituted);
    QFont font(QStringLiteral("Verdana"), 10);
    font.setBold(true);
    return font;
}

void KeyButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    // An invalid colour means the key has no lamp, so only the plain button is drawn.
    if (!m_lamp.isValid())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(60, 60, 60));
    painter.setBrush(m_lamp);
    // The lamp is an 8-pixel circle near the top-left corner; half-pixel offsets keep its outline
    // sharp.
    painter.drawEllipse(QRectF(6.5, 6.5, 8, 8));
}

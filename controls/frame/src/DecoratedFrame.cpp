/*
 * Paints a rounded frame whose top HeaderHeight pixels hold a gradient image with a caption box
 * over it, and lays the held widget out below through a vertical layout. The gradient image is
 * cached: setGradient and resizeEvent drop it, and headerImage redraws it once its size no longer
 * matches. Painting clips the body and header to the rounded outline, then strokes the border and
 * draws the caption last so it sits on top.
 */
#include "DecoratedFrame.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <clsGrad.h>

namespace {

constexpr int BodyMargin = 8;
constexpr int CaptionBoxIndent = 12;
const QColor BodyColour(248, 248, 252);
const QColor BorderColour(96, 110, 160);

} // namespace

DecoratedFrame::DecoratedFrame(const QString& caption, QWidget* parent) : QWidget(parent), m_caption(caption)
{
    m_body = new QVBoxLayout(this);
    // The top margin is the header plus the body margin, so the held widget starts 38 pixels down
    // (30 + 8) and never covers the header.
    m_body->setContentsMargins(BodyMargin, HeaderHeight + BodyMargin, BodyMargin, BodyMargin);
}

void DecoratedFrame::setCaption(const QString& caption)
{
    m_caption = caption;
    update();
}

void DecoratedFrame::setGradient(VeltColor::Value start, VeltColor::Value end, float angle)
{
    m_gradientStart = start;
    m_gradientEnd = end;
    m_gradientAngle = angle;
    // An empty image never matches the header size, so the next paint rebuilds the gradient.
    m_headerCache = QImage();
    update();
}

void DecoratedFrame::setWidget(QWidget* widget)
{
    if (m_widget == widget)
        return;
    // Deleting the old widget also takes it out of the layout; a null widget leaves the body
    // empty.
    delete m_widget;
    m_widget = widget;
    if (m_widget)
        m_body->addWidget(m_widget);
}

QSize DecoratedFrame::minimumSizeHint() const
{
    const QSize body = m_widget ? m_widget->minimumSizeHint() : QSize(0, 0);
    // The width must fit the caption box plus its indent on both sides: a box 80 wide needs 80 + 2
    // × 12 = 104.
    const int captionWidth = int(captionBox().width()) + 2 * CaptionBoxIndent;
    return {std::max(body.width() + 2 * BodyMargin, captionWidth),
            body.height() + HeaderHeight + 2 * BodyMargin};
}

void DecoratedFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_headerCache = QImage();
}

QPainterPath DecoratedFrame::outline() const
{
    QPainterPath path;
    // The half-pixel inset puts the 1-pixel border on whole pixels so it is not cut off at the
    // widget's edges.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), CornerRadius, CornerRadius);
    return path;
}

const QImage& DecoratedFrame::headerImage()
{
    // The gradient is drawn line by line, so it is kept until the size or
    // the colours change.
    if (m_headerCache.size() != QSize(width(), HeaderHeight)) {
        m_headerCache = QImage(width(), HeaderHeight, QImage::Format_RGB32);
        // Every pixel gets the start colour before clsGrad draws over it.
        m_headerCache.fill(VeltColor::toQColor(m_gradientStart));
        clsGrad gradient;
        gradient.setColor1(m_gradientStart);
        gradient.setColor2(m_gradientEnd);
        gradient.setAngle(m_gradientAngle);
        gradient.Draw(&m_headerCache);
    }
    return m_headerCache;
}

QRectF DecoratedFrame::captionBox() const
{
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // The box is 6 pixels taller and 20 wider than the text and is centred in the header. For
    // example, a font height of 16 gives a box 22 high at top (30 − 22) / 2 = 4.
    const qreal boxHeight = metrics.height() + 6;
    const qreal boxWidth = metrics.horizontalAdvance(m_caption.trimmed()) + 20;
    return {qreal(CaptionBoxIndent), (HeaderHeight - boxHeight) / 2.0, boxWidth, boxHeight};
}

void DecoratedFrame::paintCaptionBox(QPainter& painter)
{
    // A blank or whitespace-only caption draws no box, although minimumSizeHint still counts the
    // box's 20-pixel padding.
    if (m_caption.trimmed().isEmpty())
        return;
    const QRectF box = captionBox().adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(BorderColour);
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.drawRoundedRect(box, 5, 5);
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignCenter, m_caption.trimmed());
}

void DecoratedFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = outline();

    // Save and restore confine the clip to the fill and header, so the border stroked afterwards
    // is not clipped by the same path.
    painter.save();
    painter.setClipPath(path);
    painter.fillRect(rect(), BodyColour);
    painter.drawImage(0, 0, headerImage());
    painter.setPen(BorderColour);
    // A y of HeaderHeight − 0.5 centres the 1-pixel line on the header's last row.
    painter.drawLine(QPointF(0, HeaderHeight - 0.5), QPointF(width(), HeaderHeight - 0.5));
    painter.restore();

    painter.setPen(QPen(BorderColour, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    paintCaptionBox(painter);
}

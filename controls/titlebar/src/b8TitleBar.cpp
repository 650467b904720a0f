/*
 * Implements the title strip. Two labels draw the caption: the one behind sits one pixel left and
 * down and is painted in the shadow colour. Two stacked glyph labels show the close button in its
 * plain or highlighted form. An event filter on all four labels keeps their mouse input away from
 * the strip's own signals; on the glyphs it drives hover, press and release, and a 1 ms timer
 * polls the pointer to drop the highlight once it leaves. Caption, alignment, font and colours
 * live on the labels, whereas border, back colour, pointer and images are fields. layoutParts must
 * rerun after any size or font change.
 */
#include "b8TitleBar.h"

#include "CloseGlyph.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QTimer>

namespace {

// Defaults in the 0x00BBGGRR layout; the border and back values equal the header's member
// initialisers, and ReadProperties uses all of them for absent keys.
const QString DefaultCaption = QStringLiteral("b8 Title Bar");
constexpr VeltColor::Value DefaultForeColor = 0x808080;
constexpr VeltColor::Value DefaultShadowColor = 0xFFFFFF;
constexpr VeltColor::Value DefaultBorderColor = 0xC0C0C0;
constexpr VeltColor::Value DefaultBackColor = 0xFFFFFF;
// Left inset of the caption in pixels; the shadow starts one pixel further left.
constexpr int CaptionLeft = 8;
// The MousePointer value that selects MouseIcon as the cursor instead of a built-in shape.
constexpr int CustomPointer = 99;

// Dynamic properties that keep the stored values on the labels themselves,
// so that reading a property answers from the part it acts on.
const char* const AlignmentTag = "b8Alignment";
const char* const ColourTag = "b8ForeColor";

// Caption font given by the constructor; ReadProperties falls back to the widget's own font
// instead when no Font is stored.
QFont designedFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(9.75);
    font.setBold(true);
    return font;
}

// Any value other than 1 or 2, negatives included, aligns left; all three cases centre the text
// vertically in the strip.
Qt::Alignment toQtAlignment(qint16 alignment)
{
    switch (alignment) {
    case b8TitleBar::AlignRight:
        return Qt::AlignRight | Qt::AlignVCenter;
    case b8TitleBar::AlignCentre:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

Qt::CursorShape pointerShape(qint16 pointer)
{
    static const Qt::CursorShape shapes[] = {
        Qt::ArrowCursor,     Qt::ArrowCursor,   Qt::CrossCursor,     Qt::IBeamCursor,
        Qt::ArrowCursor,     Qt::SizeAllCursor, Qt::SizeBDiagCursor, Qt::SizeVerCursor,
        Qt::SizeFDiagCursor, Qt::SizeHorCursor, Qt::UpArrowCursor,   Qt::WaitCursor,
        Qt::ForbiddenCursor, Qt::BusyCursor,    Qt::WhatsThisCursor, Qt::SizeAllCursor,
    };
    // Indices outside the table, such as -1 or 16, give the arrow cursor instead of reading past
    // the array.
    if (pointer < 0 || pointer >= qint16(std::size(shapes)))
        return Qt::ArrowCursor;
    return shapes[pointer];
}

// Each modifier adds its bit, so Control with Alt gives 2 + 4 = 6.
qint16 shiftState(Qt::KeyboardModifiers modifiers)
{
    qint16 state = 0;
    if (modifiers & Qt::ShiftModifier)
        state |= 1;
    if (modifiers & Qt::ControlModifier)
        state |= 2;
    if (modifiers & Qt::AltModifier)
        state |= 4;
    return state;
}

// Buttons other than these three add nothing, so a press of any other button reports 0.
qint16 buttonCode(Qt::MouseButtons buttons)
{
    qint16 code = 0;
    if (buttons & Qt::LeftButton)
        code |= 1;
    if (buttons & Qt::RightButton)
        code |= 2;
    if (buttons & Qt::MiddleButton)
        code |= 4;
    return code;
}

// Key codes as the holding screens know them: letters and digits are their
// upper-case character, the rest follow the usual virtual-key numbers.
qint16 keyCode(int qtKey)
{
    // Qt's codes for A–Z, 0–9 and space equal their ASCII values, so they pass through unchanged:
    // Key_A gives 65.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) ||
        qtKey == Qt::Key_Space)
        return qint16(qtKey);
    // Function keys map onto a run that starts at 112, so Key_F3 gives 112 + 2 = 114.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return qint16(112 + (qtKey - Qt::Key_F1));
    switch (qtKey) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Pause:
        return 19;
    case Qt::Key_CapsLock:
        return 20;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    default:
        return 0;
    }
}

// Used by eventFilter so that the caption labels swallow only mouse input and let other events
// through.
bool isMouseEvent(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
}

} // namespace

b8TitleBar::b8TitleBar(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(FixedHeight);
    setMinimumWidth(MinimumWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Mouse tracking makes MouseMove fire even while no button is held.
    setMouseTracking(true);
    // A title strip should not pull the focus away from the screen's fields;
    // a holder that wants the key events can give it a focus policy.
    setFocusPolicy(Qt::NoFocus);

    // The shadow label is created first so that it starts out beneath the caption; layoutParts
    // also raises the caption above it.
    m_lblShadow = createLabel(QStringLiteral("lblShadow"));
    m_lblCaption = createLabel(QStringLiteral("lblCaption"));
    // Both labels get the same text, alignment and font; they differ only in colour.
    applyLabelProperties(m_lblCaption, AlignLeft, DefaultCaption, DefaultForeColor, designedFont());
    applyLabelProperties(m_lblShadow, AlignLeft, DefaultCaption, DefaultShadowColor, designedFont());
    m_imgClose[0] = createCloseImage(0, CloseGlyph::plain());
    m_imgClose[1] = createCloseImage(1, CloseGlyph::highlighted());
    // Only the plain glyph shows until the pointer hovers over it.
    m_imgClose[1]->hide();

    m_timerCloseHover = new QTimer(this);
    m_timerCloseHover->setObjectName(QStringLiteral("timerCloseHover"));
    // The 1 ms interval turns onHoverTimer into a near-continuous poll of the pointer for as long
    // as the timer runs.
    m_timerCloseHover->setInterval(1);
    connect(m_timerCloseHover, &QTimer::timeout, this, &b8TitleBar::onHoverTimer);

    // Starts at the 200-pixel hint width, so that the first layout has a real width to work from.
    resize(200, FixedHeight);
    layoutParts();
}

QLabel* b8TitleBar::createLabel(const QString& name)
{
    // Each label gets mouse tracking and this object as its event filter, so pointer moves over it
    // reach eventFilter even with no button held.
    auto* label = new QLabel(this);
    label->setObjectName(name);
    label->setMouseTracking(true);
    label->installEventFilter(this);
    return label;
}

QLabel* b8TitleBar::createCloseImage(int index, const QPixmap& glyph)
{
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("imgClose%1").arg(index));
    image->setPixmap(glyph);
    // The label is fixed to the glyph's 24 × 24 size, which layoutParts reads to place it.
    image->setFixedSize(glyph.size());
    image->setMouseTracking(true);
    image->installEventFilter(this);
    return image;
}

void b8TitleBar::applyLabelProperties(QLabel* label, qint16 alignment, const QString& caption,
                                      VeltColor::Value foreColor, const QFont& font)
{
    // The raw alignment and colour are stored as dynamic properties, so the getters return exactly
    // what was set, system-colour flag included. The palette, by contrast, gets the resolved
    // QColor.
    label->setProperty(AlignmentTag, alignment);
    label->setAlignment(toQtAlignment(alignment));
    label->setText(caption);
    label->setProperty(ColourTag, foreColor);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, VeltColor::toQColor(foreColor));
    label->setPalette(palette);
    label->setFont(font);
}

qint16 b8TitleBar::Alignment() const
{
    // Read from the caption label; setAlignment and ReadProperties keep both labels at the same
    // value.
    return qint16(m_lblCaption->property(AlignmentTag).toInt());
}

void b8TitleBar::setAlignment(qint16 alignment)
{
    for (QLabel* label : {m_lblCaption, m_lblShadow}) {
        label->setProperty(AlignmentTag, alignment);
        label->setAlignment(toQtAlignment(alignment));
    }
    emit PropertyChanged(QStringLiteral("Alignment"));
}

QString b8TitleBar::Caption() const
{
    return m_lblCaption->text();
}

void b8TitleBar::setCaption(const QString& caption)
{
    // Both labels must carry the same text, or the shadow would no longer trace the caption.
    m_lblCaption->setText(caption);
    m_lblShadow->setText(caption);
    emit PropertyChanged(QStringLiteral("Caption"));
}

QFont b8TitleBar::Font() const
{
    return m_lblCaption->font();
}

void b8TitleBar::setCaptionFont(const QFont& font)
{
    m_lblCaption->setFont(font);
    m_lblShadow->setFont(font);
    // The labels' height comes from the caption's size hint, which changes with the font, so the
    // parts are laid out again.
    layoutParts();
    emit PropertyChanged(QStringLiteral("Font"));
}

VeltColor::Value b8TitleBar::ForeColor() const
{
    return m_lblCaption->property(ColourTag).toUInt();
}

void b8TitleBar::setForeColor(VeltColor::Value colour)
{
    // Re-applies every caption-label setting with only the colour changed; the shadow label is
    // left untouched.
    applyLabelProperties(m_lblCaption, Alignment(), Caption(), colour, Font());
    emit PropertyChanged(QStringLiteral("ForeColor"));
}

VeltColor::Value b8TitleBar::ShadowColor() const
{
    return m_lblShadow->property(ColourTag).toUInt();
}

void b8TitleBar::setShadowColor(VeltColor::Value colour)
{
    // The shadow label's own alignment, text and font are reused, so only its colour changes.
    applyLabelProperties(m_lblShadow, m_lblShadow->property(AlignmentTag).value<qint16>(),
                         m_lblShadow->text(), colour, m_lblShadow->font());
    emit PropertyChanged(QStringLiteral("ShadowColor"));
}

void b8TitleBar::setBorderColor(VeltColor::Value colour)
{
    m_borderColor = colour;
    // paintEvent draws from this field, so a repaint is requested.
    update();
    emit PropertyChanged(QStringLiteral("BorderColor"));
}

void b8TitleBar::setBackColor(VeltColor::Value colour)
{
    m_backColor = colour;
    update();
    emit PropertyChanged(QStringLiteral("BackColor"));
}

void b8TitleBar::setMousePointer(qint16 pointer)
{
    m_mousePointer = pointer;
    applyPointer();
    emit PropertyChanged(QStringLiteral("MousePointer"));
}

void b8TitleBar::setMouseIcon(const QPixmap& icon)
{
    m_mouseIcon = icon;
    applyPointer();
    emit PropertyChanged(QStringLiteral("MouseIcon"));
}

void b8TitleBar::setImage(const QPixmap& image)
{
    m_image = image;
    emit PropertyChanged(QStringLiteral("Image"));
}

void b8TitleBar::applyPointer()
{
    // 0 restores the default cursor, and 99 uses MouseIcon or the default when no icon is set. Any
    // other value goes through pointerShape.
    if (m_mousePointer == 0)
        unsetCursor();
    else if (m_mousePointer == CustomPointer)
        m_mouseIcon.isNull() ? unsetCursor() : setCursor(QCursor(m_mouseIcon));
    else
        setCursor(pointerShape(m_mousePointer));
}

void b8TitleBar::ReadProperties(const QSettings& propBag)
{
    // The values are set directly rather than through the setters, so loading emits no
    // PropertyChanged.
    const auto alignment = qint16(propBag.value(QStringLiteral("Alignment"), 0).toInt());
    const QString caption = propBag.value(QStringLiteral("Caption"), DefaultCaption).toString();
    const VeltColor::Value foreColor = propBag.value(QStringLiteral("ForeColor"), DefaultForeColor).toUInt();
    const QFont font = propBag.value(QStringLiteral("Font"), QWidget::font()).value<QFont>();
    applyLabelProperties(m_lblCaption, alignment, caption, foreColor, font);
    applyLabelProperties(m_lblShadow, alignment, caption, foreColor, font);

    // MouseIcon is read before MousePointer, so that applyPointer sees both values when the
    // pointer is 99.
    m_mouseIcon = propBag.value(QStringLiteral("MouseIcon")).value<QPixmap>();
    m_mousePointer = qint16(propBag.value(QStringLiteral("MousePointer"), 0).toInt());
    applyPointer();
    m_image = propBag.value(QStringLiteral("Image")).value<QPixmap>();

    const VeltColor::Value shadowColor =
        propBag.value(QStringLiteral("ShadowColor"), DefaultShadowColor).toUInt();
    applyLabelProperties(m_lblShadow, alignment, caption, shadowColor, font);
    m_borderColor = propBag.value(QStringLiteral("BorderColor"), DefaultBorderColor).toUInt();
    m_backColor = propBag.value(QStringLiteral("BackColor"), DefaultBackColor).toUInt();
    // The font may have changed, so the labels are placed again before the repaint.
    layoutParts();
    update();
}

void b8TitleBar::WriteProperties(QSettings& propBag) const
{
    // Writes every key that ReadProperties reads, with the same names.
    propBag.setValue(QStringLiteral("Alignment"), Alignment());
    propBag.setValue(QStringLiteral("Caption"), Caption());
    propBag.setValue(QStringLiteral("Font"), Font());
    propBag.setValue(QStringLiteral("ForeColor"), ForeColor());
    propBag.setValue(QStringLiteral("MouseIcon"), m_mouseIcon);
    propBag.setValue(QStringLiteral("MousePointer"), m_mousePointer);
    propBag.setValue(QStringLiteral("Image"), m_image);
    propBag.setValue(QStringLiteral("ShadowColor"), ShadowColor());
    propBag.setValue(QStringLiteral("BorderColor"), m_borderColor);
    propBag.setValue(QStringLiteral("BackColor"), m_backColor);
}

QSize b8TitleBar::sizeHint() const
{
    return {200, FixedHeight};
}

QSize b8TitleBar::minimumSizeHint() const
{
    return {MinimumWidth, FixedHeight};
}

void b8TitleBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Updates stay off while the size is corrected, so the wrong geometry is never painted.
    setUpdatesEnabled(false);
    // Any other size is corrected by a nested resize; for example 80 × 40 becomes 100 × 25.
    if (height() != FixedHeight || width() < MinimumWidth)
        resize(std::max(width(), MinimumWidth), FixedHeight);
    layoutParts();
    setUpdatesEnabled(true);
    update();
}

void b8TitleBar::layoutParts()
{
    const int w = width();
    const int h = height();
    const QSize glyph = m_imgClose[0]->size();
    // The glyph sits 2 pixels from the right edge, centred vertically. At width 200 it lands at x
    // = 200 − 24 − 2 = 174 and y = 12 − 12 = 0, leaving the caption 174 − 8 = 166 pixels wide.
    const QPoint glyphPos(w - glyph.width() - 2, h / 2 - glyph.height() / 2);
    m_imgClose[0]->move(glyphPos);
    m_imgClose[1]->move(glyphPos);

    const int labelHeight = m_lblCaption->sizeHint().height();
    const int captionTop = (h - labelHeight) / 2;
    m_lblCaption->setGeometry(CaptionLeft, captionTop, glyphPos.x() - CaptionLeft, labelHeight);
    // The shadow sits one pixel left and one pixel down and reaches the same right edge.
    m_lblShadow->setGeometry(CaptionLeft - 1, captionTop + 1, glyphPos.x() - (CaptionLeft - 1), labelHeight);
    // The caption goes above the shadow, and the glyphs above both, so a long caption cannot cover
    // the close button.
    m_lblCaption->raise();
    m_imgClose[0]->raise();
    m_imgClose[1]->raise();
}

void b8TitleBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), VeltColor::toQColor(m_backColor));
    painter.setPen(VeltColor::toQColor(m_borderColor));
    painter.setBrush(Qt::NoBrush);
    // The rectangle is shrunk by one pixel so that the right and bottom border edges fall inside
    // the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool b8TitleBar::eventFilter(QObject* watched, QEvent* event)
{
    // Every glyph event goes to closeImageEvent, whose false result for non-mouse events lets
    // those events through.
    if (watched == m_imgClose[0] || watched == m_imgClose[1])
        return closeImageEvent(event);
    // Input on the caption labels stays with them, like input on the glyph.
    if ((watched == m_lblCaption || watched == m_lblShadow) && isMouseEvent(event->type()))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool b8TitleBar::closeImageEvent(QEvent* event)
{
    // The glyph swallows all mouse input. A double-click event arrives in place of the second
    // press, so that press never sets m_closePressed, and a double-click closes the window at most
    // once, on its first release.
    switch (event->type()) {
    case QEvent::MouseMove:
        onCloseHover();
        return true;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            onClosePress();
        return true;
    case QEvent::MouseButtonRelease:
        onCloseRelease(static_cast<QMouseEvent*>(event)->button());
        return true;
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

void b8TitleBar::onCloseHover()
{
    // Hover is ignored while a press is held, so the highlight stays hidden from press to release.
    if (m_closePressed)
        return;
    m_imgClose[1]->show();
    m_timerCloseHover->start();
}

void b8TitleBar::onClosePress()
{
    m_closePressed = true;
    m_imgClose[1]->hide();
}

void b8TitleBar::onCloseRelease(Qt::MouseButton button)
{
    // The window closes only if the left button was pressed on the glyph and the pointer is still
    // over it at release.
    if (button == Qt::LeftButton && m_closePressed && pointerOverCloseImage()) {
        if (QWidget* window = holdingWindow())
            window->close();
    }
    m_closePressed = false;
    // The flag is cleared whatever the outcome, and restarting the timer lets onHoverTimer hide
    // the highlight once the pointer is off the glyph.
    m_timerCloseHover->start();
}

void b8TitleBar::onHoverTimer()
{
    if (pointerOverCloseImage())
        return;
    // The timer stops itself once the pointer is off the glyph, so polling lasts only while the
    // highlight could show.
    m_timerCloseHover->stop();
    m_imgClose[1]->hide();
}

bool b8TitleBar::pointerOverCloseImage() const
{
    // The pointer is read afresh rather than taken from the event: a press
    // that wandered off the glyph must not close the window.
    const QPoint topLeft = mapToGlobal(m_imgClose[0]->pos());
    const QPoint pointer = QCursor::pos();
    return pointer.x() >= topLeft.x() && pointer.x() <= topLeft.x() + m_imgClose[0]->width() &&
           pointer.y() >= topLeft.y() && pointer.y() <= topLeft.y() + m_imgClose[0]->height();
}

QWidget* b8TitleBar::holdingWindow()
{
    // Returns the nearest ancestor that is a top-level window or an MDI subwindow, so inside an
    // MDI area only that subwindow closes.
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
        if (widget->isWindow() || qobject_cast<QMdiSubWindow*>(widget))
            return widget;
    }
    // With no parent, the strip itself is what gets closed.
    return this;
}

void b8TitleBar::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    // Press and release report the single button that changed, whereas MouseMove reports every
    // held button, because a move event has no single button.
    emit MouseDown(buttonCode(event->button()), shiftState(event->modifiers()), float(at.x()), float(at.y()));
}

void b8TitleBar::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    emit MouseMove(buttonCode(event->buttons()), shiftState(event->modifiers()), float(at.x()),
                   float(at.y()));
}

void b8TitleBar::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    emit MouseUp(buttonCode(event->button()), shiftState(event->modifiers()), float(at.x()), float(at.y()));
    // Click fires only if the left button is released inside the strip; a drag that ends outside
    // the strip gives MouseUp alone.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Click();
}

void b8TitleBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends a double-click event in place of the second press, so a double-click with any
    // button other than the left is passed on as another MouseDown.
    if (event->button() == Qt::LeftButton)
        emit DblClick();
    else
        mousePressEvent(event);
}

void b8TitleBar::keyPressEvent(QKeyEvent* event)
{
    // These key events arrive only if the holder gives the strip a focus policy, since the
    // constructor sets NoFocus.
    emit KeyDown(keyCode(event->key()), shiftState(event->modifiers()));
    const QString text = event->text();
    // KeyPress takes only the first character of the text, and only if its code is below 0x8000 so
    // that it stays positive as a qint16; 'a' gives 97.
    if (!text.isEmpty() && text.at(0).unicode() < 0x8000)
        emit KeyPress(qint16(text.at(0).unicode()));
}

void b8TitleBar::keyReleaseEvent(QKeyEvent* event)
{
    emit KeyUp(keyCode(event->key()), shiftState(event->modifiers()));
}

/*
 * Declares the title strip widget, whose properties mirror the values saved with a screen. They
 * cover the caption text, alignment and font, the fore and shadow colours, the border and back
 * colours in VeltColor form, and the pointer and image pixmaps. Each setter emits PropertyChanged
 * with the property's name, and ReadProperties and WriteProperties load and save the same set
 * through QSettings. The signals report input on the strip itself as integer button, shift and key
 * codes.
 */
#pragma once

#include "VeltColor.h"
#include "VeltControlsExport.h"

#include <QPixmap>
#include <QWidget>

class QLabel;
class QSettings;
class QTimer;

// One-line title strip for the top edge of a screen: a caption with a
// one-pixel shadow, a thin border and a close button that closes the window
// holding the strip. Always 25 pixels high and at least 100 wide. Input on
// the strip's own surface is passed on through the Click … MouseUp signals.
class VELTCONTROLS_EXPORT b8TitleBar : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qint16 Alignment READ Alignment WRITE setAlignment)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(QFont Font READ Font WRITE setCaptionFont)
    Q_PROPERTY(quint32 ForeColor READ ForeColor WRITE setForeColor)
    Q_PROPERTY(quint32 ShadowColor READ ShadowColor WRITE setShadowColor)
    Q_PROPERTY(quint32 BorderColor READ BorderColor WRITE setBorderColor)
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(qint16 MousePointer READ MousePointer WRITE setMousePointer)
    Q_PROPERTY(QPixmap MouseIcon READ MouseIcon WRITE setMouseIcon)
    Q_PROPERTY(QPixmap Image READ Image WRITE setImage)

public:
    // resizeEvent enforces both limits: any other height is reset to 25, and any narrower width is
    // raised to MinimumWidth.
    static constexpr int FixedHeight = 25;
    static constexpr int MinimumWidth = 100;

    // Alignment is stored as a raw qint16; values outside these three are kept as given and shown
    // left-aligned.
    enum AlignmentValue : qint16
    {
        AlignLeft = 0,
        AlignRight = 1,
        AlignCentre = 2
    };

    explicit b8TitleBar(QWidget* parent = nullptr);

    qint16 Alignment() const;
    void setAlignment(qint16 alignment);
    QString Caption() const;
    void setCaption(const QString& caption);
    QFont Font() const;
    // Setting the font also lays the parts out again, since the caption label's height follows the
    // font.
    void setCaptionFont(const QFont& font);
    VeltColor::Value ForeColor() const;
    // The raw value is stored, system-colour flag included, while the label is painted with its
    // resolved colour.
    void setForeColor(VeltColor::Value colour);
    VeltColor::Value ShadowColor() const;
    void setShadowColor(VeltColor::Value colour);
    VeltColor::Value BorderColor() const { return m_borderColor; }
    void setBorderColor(VeltColor::Value colour);
    VeltColor::Value BackColor() const { return m_backColor; }
    void setBackColor(VeltColor::Value colour);
    qint16 MousePointer() const { return m_mousePointer; }
    // 0 gives the default cursor and 99 uses MouseIcon; any other value indexes a table of Qt
    // shapes, and values outside it give the arrow.
    void setMousePointer(qint16 pointer);
    QPixmap MouseIcon() const { return m_mouseIcon; }
    void setMouseIcon(const QPixmap& icon);
    QPixmap Image() const { return m_image; }
    void setImage(const QPixmap& image);

    // Persistence with the holding screen; absent values take the defaults.
    void ReadProperties(const QSettings& propBag);
    void WriteProperties(QSettings& propBag) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void Click();
    void DblClick();
    // KeyCode holds letters and digits as their upper-case ASCII code, other keys as virtual-key
    // numbers, and 0 for unknown keys. Shift is a bit mask: 1 for Shift, 2 for Control, 4 for Alt.
    void KeyDown(qint16 KeyCode, qint16 Shift);
    void KeyPress(qint16 KeyAscii);
    void KeyUp(qint16 KeyCode, qint16 Shift);
    // Button is a bit mask (1 left, 2 right, 4 middle); for MouseMove it lists every held button.
    // X and Y are in strip pixels.
    void MouseDown(qint16 Button, qint16 Shift, float X, float Y);
    void MouseMove(qint16 Button, qint16 Shift, float X, float Y);
    void MouseUp(qint16 Button, qint16 Shift, float X, float Y);
    // A property was set, so that the holder knows to save it.
    void PropertyChanged(const QString& PropertyName);

protected:
    // Filters the four child labels: input on the close glyphs drives the close button, and mouse
    // input on the caption labels is swallowed.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    QLabel* createLabel(const QString& name);
    QLabel* createCloseImage(int index, const QPixmap& glyph);
    void layoutParts();
    void applyLabelProperties(QLabel* label, qint16 alignment, const QString& caption,
                              VeltColor::Value foreColor, const QFont& font);
    void applyPointer();

    bool closeImageEvent(QEvent* event);
    void onCloseHover();
    void onClosePress();
    void onCloseRelease(Qt::MouseButton button);
    void onHoverTimer();
    // Polled by the hover timer and checked again at release.
    bool pointerOverCloseImage() const;
    QWidget* holdingWindow();

    QLabel* m_lblCaption = nullptr;
    QLabel* m_lblShadow = nullptr;
    // [0] is the plain glyph and [1] the highlighted one; both sit at the same spot, and [1] shows
    // on top while the pointer hovers.
    QLabel* m_imgClose[2] = {nullptr, nullptr};
    // Polls the pointer while the highlight shows and hides the highlight once the pointer leaves.
    QTimer* m_timerCloseHover = nullptr;
    // True from a left press on the glyph until the next release; while it is set, hovering does
    // not show the highlight.
    bool m_closePressed = false;

    // Unlike the caption settings, which live on the labels, these two colours are kept in fields,
    // and paintEvent draws from them.
    VeltColor::Value m_borderColor = VeltColor::rgb(192, 192, 192);
    VeltColor::Value m_backColor = VeltColor::rgb(255, 255, 255);
    qint16 m_mousePointer = 0;
    QPixmap m_mouseIcon;
    QPixmap m_image;
};

#pragma once

#include <QColor>
#include <QPushButton>

// One key of the on-screen keyboard or keypad: a flat coloured button that
// never takes the focus (the focus stays in the text box being typed into),
// optionally with a small lamp in its corner.
class KeyButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(QColor lamp READ lamp)

public:
    enum class Kind
    {
        Grey,
        Digit,
        Letter
    };

    KeyButton(const QString& caption, Kind kind, QWidget* parent = nullptr);

    QColor lamp() const { return m_lamp; }
    void setLamp(const QColor& colour);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Bold key font; Verdana, or a look-alike where it is not installed.
    static QFont keyFont();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_lamp; // invalid: the key has no lamp
};

// Face colour behind the keys.
inline constexpr QRgb KeyboardFaceColour = 0xFFD4D4D4;

#pragma once

#include "KeyboardsExport.h"

#include <QVariant>
#include <QWidget>

// On-screen numeric keypad. Digit keys report the digit as a number (int),
// the other keys report a text: ".", "Clear" or "Sign".
class KEYBOARDS_EXPORT xcKeypad : public QWidget
{
    Q_OBJECT

public:
    explicit xcKeypad(QWidget* parent = nullptr);

    // Modal about window with the library's version.
    void About();

signals:
    void Key(const QVariant& KeyPressed);

private:
    void addKey(const QString& caption, const QVariant& value, int row, int column, int columnSpan = 1);
};

#pragma once

#include <QString>

class QWidget;

// "Version : major.minor.revision" of this library.
QString keyboardsVersionText();

// Modal about window of the library, closed with its "OK" button.
void showKeyboardsAbout(QWidget* parent);

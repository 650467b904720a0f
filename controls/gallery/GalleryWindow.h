#pragma once

#include <QWidget>

class QLabel;

// Shows the keyboard, the keypad, a title bar, a gradient and two nested
// decorated frames, with the last key reported at the bottom.
class GalleryWindow : public QWidget
{
    Q_OBJECT

public:
    explicit GalleryWindow(QWidget* parent = nullptr);

private:
    QWidget* createTitleBar();
    QWidget* createKeyboards();
    QWidget* createGradient();
    QWidget* createFrames();
    void showKey(const QString& source, const QString& text);

    QLabel* m_lastKey = nullptr;
};

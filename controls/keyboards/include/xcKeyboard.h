#pragma once

#include "KeyboardsExport.h"

#include <QWidget>

class QSettings;
class KeyButton;

// On-screen keyboard for touch screens. It never types into a text box itself:
// every key is reported through Keyboard() and the holding screen decides what
// to do with it.
class KEYBOARDS_EXPORT xcKeyboard : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool CapsLock READ CapsLock WRITE setCapsLock NOTIFY CapsLockChanged)
    Q_PROPERTY(bool Shift READ Shift WRITE setShift NOTIFY ShiftChanged)

public:
    explicit xcKeyboard(QWidget* parent = nullptr);

    bool CapsLock() const { return m_capsLock; }
    void setCapsLock(bool on);
    bool Shift() const { return m_shift; }
    void setShift(bool on);

    // Persistence with the holding screen under "CapsLock", "NumLock", "Shift".
    void ReadProperties(const QSettings& propBag);
    void WriteProperties(QSettings& propBag) const;

    // Modal about window with the library's version.
    void About();

signals:
    void Keyboard(const QString& KeyPressed);
    void CapsLockChanged(bool CapsLock);
    void ShiftChanged(bool Shift);

private:
    void buildKeys();
    KeyButton* addKey(const QString& caption, int row, int column, int rowSpan, int columnSpan);
    KeyButton* addTextKey(const QString& caption, const QString& keyText, int row, int column,
                          int columnSpan = 2);
    void addLetterKey(QChar letter, int row, int column);
    void onLetter(QChar letter);
    void updateLamps();

    bool m_capsLock = false;
    bool m_shift = false;
    bool m_numLock = false; // kept only so that it survives a save and restore
    QList<KeyButton*> m_shiftKeys;
    KeyButton* m_capsKey = nullptr;
};

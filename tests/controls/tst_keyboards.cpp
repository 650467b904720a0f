/*
 * Checks the on-screen xcKeyboard and xcKeypad by clicking their keys, found by object name, and
 * recording the emitted signals. The tests cover letter case under Caps Lock and a Shift that
 * lasts for one letter, the lamp colours of modifier keys, and that property signals fire only on
 * change. They also cover saving and restoring state through QSettings, the value types the keypad
 * sends and the modal About box.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <xcKeyboard.h>
#include <xcKeypad.h>

class KeyboardsTest : public QObject
{
    Q_OBJECT

private slots:
    void letterCaseFollowsCapsAndOneShotShift_data();
    void letterCaseFollowsCapsAndOneShotShift();
    void otherKeysSendTheirTextAndKeepShift_data();
    void otherKeysSendTheirTextAndKeepShift();
    void shiftAndCapsKeysToggleSilentlyAndLightLamps();
    void propertiesNotifyOnlyOnChange();
    void stateSurvivesSaveAndRestore();
    void keypadSendsNumbersForDigits_data();
    void keypadSendsNumbersForDigits();
    void aboutShowsVersionAndClosesWithOk();

private:
    static QAbstractButton* key(QWidget* board, const QString& name);
    static QStringList sentTexts(const QSignalSpy& spy);
};

QAbstractButton* KeyboardsTest::key(QWidget* board, const QString& name)
{
    auto* button = board->findChild<QAbstractButton*>(name);
    // A missing key stops the whole run with its name, since clicking a null button would crash
    // without saying which key was wanted.
    if (!button)
        qFatal("no key named %s", qPrintable(name));
    return button;
}

QStringList KeyboardsTest::sentTexts(const QSignalSpy& spy)
{
    // Each emission carries the sent text as its first argument.
    QStringList texts;
    for (const QList<QVariant>& arguments : spy)
        texts << arguments.at(0).toString();
    return texts;
}

void KeyboardsTest::letterCaseFollowsCapsAndOneShotShift_data()
{
    QTest::addColumn<bool>("caps");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QStringList>("twoPresses");

    QTest::newRow("neither") << false << false << QStringList{"q", "q"};
    QTest::newRow("caps") << true << false << QStringList{"Q", "Q"};
    QTest::newRow("shift, one letter only") << false << true << QStringList{"Q", "q"};
    // Caps and Shift cancel each other for one letter, and Caps alone sets the case once Shift is
    // used up.
    QTest::newRow("caps and shift") << true << true << QStringList{"q", "Q"};
}

void KeyboardsTest::letterCaseFollowsCapsAndOneShotShift()
{
    QFETCH(bool, caps);
    QFETCH(bool, shift);
    QFETCH(QStringList, twoPresses);

    xcKeyboard keyboard;
    keyboard.setCapsLock(caps);
    keyboard.setShift(shift);
    QSignalSpy spy(&keyboard, &xcKeyboard::Keyboard);

    key(&keyboard, "key_Q")->click();
    // Shift is cleared by the first letter, whatever Caps Lock is set to.
    QVERIFY(!keyboard.Shift());
    key(&keyboard, "key_Q")->click();

    QCOMPARE(sentTexts(spy), twoPresses);
    QCOMPARE(keyboard.CapsLock(), caps);
}

void KeyboardsTest::otherKeysSendTheirTextAndKeepShift_data()
{
    QTest::addColumn<QString>("keyName");
    QTest::addColumn<QString>("sent");

    QTest::newRow("digit") << "key_7"
                           << "7";
    QTest::newRow("zero") << "key_0"
                          << "0";
    QTest::newRow("Enter") << "key_Enter"
                           << "CR";
    QTest::newRow("backspace") << "key_BS"
                               << "BS";
    QTest::newRow("space bar") << "key_Space"
                               << " ";
    QTest::newRow("minus") << "key_-"
                           << "-";
    QTest::newRow("comma") << "key_,"
                           << ",";
    QTest::newRow("point") << "key_."
                           << ".";
    QTest::newRow("apostrophe") << "key_'"
                                << "'";
}

void KeyboardsTest::otherKeysSendTheirTextAndKeepShift()
{
    QFETCH(QString, keyName);
    QFETCH(QString, sent);

    xcKeyboard keyboard;
    keyboard.setShift(true);
    QSignalSpy spy(&keyboard, &xcKeyboard::Keyboard);

    key(&keyboard, keyName)->click();

    QCOMPARE(sentTexts(spy), QStringList{sent});
    // Keys other than letters do not use up a pending Shift.
    QVERIFY(keyboard.Shift());
}

void KeyboardsTest::shiftAndCapsKeysToggleSilentlyAndLightLamps()
{
    xcKeyboard keyboard;
    QSignalSpy keys(&keyboard, &xcKeyboard::Keyboard);
    QSignalSpy shiftChanges(&keyboard, &xcKeyboard::ShiftChanged);
    auto lamp = [&](const QString& name) { return key(&keyboard, name)->property("lamp").value<QColor>(); };
    const QColor offLamp = lamp("key_Caps");

    key(&keyboard, "key_Shift1")->click();
    QVERIFY(keyboard.Shift());
    // The two Shift keys share one state, so both lamps light together.
    QCOMPARE(lamp("key_Shift1"), lamp("key_Shift2"));
    QVERIFY(lamp("key_Shift2") != offLamp);
    QCOMPARE(lamp("key_Shift2").green(), 200);

    key(&keyboard, "key_Shift2")->click();
    QVERIFY(!keyboard.Shift());
    QCOMPARE(lamp("key_Shift1"), offLamp);

    key(&keyboard, "key_Caps")->click();
    QVERIFY(keyboard.CapsLock());
    QCOMPARE(lamp("key_Caps").red(), 230);

    // Modifier keys change state only; they never emit Keyboard text.
    QCOMPARE(keys.count(), 0);
    // One change for each Shift click; Caps Lock has its own change signal.
    QCOMPARE(shiftChanges.count(), 2);
}

void KeyboardsTest::propertiesNotifyOnlyOnChange()
{
    xcKeyboard keyboard;
    QSignalSpy capsChanges(&keyboard, &xcKeyboard::CapsLockChanged);

    // Setting through the property system must go through the same setter and change signal as
    // setCapsLock.
    keyboard.setProperty("CapsLock", true);
    // Setting the value it already has emits nothing, so there are two signals and not three.
    keyboard.setProperty("CapsLock", true);
    keyboard.setCapsLock(false);

    QCOMPARE(capsChanges.count(), 2);
    QCOMPARE(capsChanges.at(0).at(0).toBool(), true);
    QCOMPARE(capsChanges.at(1).at(0).toBool(), false);
}

void KeyboardsTest::stateSurvivesSaveAndRestore()
{
    QTemporaryDir dir;
    QSettings bag(dir.filePath("screen.ini"), QSettings::IniFormat);
    bag.setValue("CapsLock", true);
    // NumLock has no accessor in this test, so it is checked only by writing it back out.
    bag.setValue("NumLock", true);

    xcKeyboard restored;
    restored.ReadProperties(bag);
    QVERIFY(restored.CapsLock());
    QVERIFY(!restored.Shift()); // absent: default

    QSettings saved(dir.filePath("saved.ini"), QSettings::IniFormat);
    restored.WriteProperties(saved);
    QCOMPARE(saved.value("CapsLock").toBool(), true);
    QCOMPARE(saved.value("NumLock").toBool(), true);
    // Shift is written even though it was never read in, with its default value.
    QCOMPARE(saved.value("Shift").toBool(), false);
}

void KeyboardsTest::keypadSendsNumbersForDigits_data()
{
    QTest::addColumn<QString>("keyName");
    QTest::addColumn<QVariant>("sent");

    QTest::newRow("7 is a number") << "key_7" << QVariant(7);
    QTest::newRow("0 is a number") << "key_0" << QVariant(0);
    QTest::newRow("point") << "key_." << QVariant(QStringLiteral("."));
    QTest::newRow("C") << "key_C" << QVariant(QStringLiteral("Clear"));
    QTest::newRow("sign") << "key_+ / -" << QVariant(QStringLiteral("Sign"));
}

void KeyboardsTest::keypadSendsNumbersForDigits()
{
    QFETCH(QString, keyName);
    QFETCH(QVariant, sent);

    xcKeypad keypad;
    QSignalSpy spy(&keypad, &xcKeypad::Key);
    key(&keypad, keyName)->click();

    QCOMPARE(spy.count(), 1);
    const QVariant value = spy.at(0).at(0);
    // The type is compared as well as the value, so digits must arrive as int and not as the
    // digit's text.
    QCOMPARE(value.typeId(), sent.typeId());
    QCOMPARE(value, sent);
}

void KeyboardsTest::aboutShowsVersionAndClosesWithOk()
{
    xcKeyboard keyboard;
    QString versionText;
    bool closedByOk = false;
    // About() runs a modal dialog and does not return until it closes, so this zero-delay timer
    // runs inside that dialog's event loop.
    QTimer::singleShot(0, this, [&] {
        QWidget* about = QApplication::activeModalWidget();
        QVERIFY(about);
        versionText = about->findChild<QLabel*>("lblVersion")->text();
        for (QPushButton* button : about->findChildren<QPushButton*>()) {
            if (button->text() == "OK") {
                button->click();
                closedByOk = true;
            }
        }
        // If no OK button is found the dialog is closed anyway, so the test fails instead of
        // hanging.
        if (!closedByOk)
            about->close();
    });

    keyboard.About();

    QVERIFY(closedByOk);
    // The label must hold exactly "Version : " followed by three dot-separated numbers.
    QVERIFY2(QRegularExpression("^Version : \\d+\\.\\d+\\.\\d+$").match(versionText).hasMatch(),
             qPrintable(versionText));
}

QTEST_MAIN(KeyboardsTest)
#include "tst_keyboards.moc"

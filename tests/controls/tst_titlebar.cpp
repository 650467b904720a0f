/*
 * Drives b8TitleBar through QtTest: its forced size, where its child labels sit, the close glyph's
 * press-and-release rule, the timed hover highlight, property setters, settings round-trips and
 * which mouse input comes back out as signals. Parts are reached by object name with findChild, so
 * each check depends on the labels being named imgClose0, imgClose1, lblCaption and lblShadow and
 * the timer timerCloseHover. Tests that need real pointer positions use HeldTitleBar and wait for
 * its window to be exposed. They then move the actual cursor with QCursor::setPos before sending
 * synthetic events.
 */
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>
#include <b8TitleBar.h>

namespace {

// A shown window holding a 400 × 25 title bar at its top.
struct HeldTitleBar
{
    // The close tests read this widget's visibility to tell whether the glyph closed the window.
    QWidget window;
    // Declared after window, so window already exists when the bar is constructed with it as
    // parent and owns it from then on.
    b8TitleBar* bar = new b8TitleBar(&window);

    HeldTitleBar()
    {
        window.resize(400, 80);
        // Places the bar at the window's top-left at 400 × 25, so the close glyph lands at x 374
        // as partsSitWhereTheyShouldOnA400PixelBar expects.
        bar->setGeometry(0, 0, 400, 25);
        window.show();
    }
    // Finds a child label by object name, searching the bar's children recursively.
    QLabel* part(const char* name) const { return bar->findChild<QLabel*>(name); }
    // Maps a point given relative to the close glyph's top-left corner to screen coordinates for
    // QCursor::setPos; for example, (12, 12) is the middle of the 24 × 24 glyph.
    QPoint glyphOnScreen(int dx, int dy) const { return part("imgClose0")->mapToGlobal(QPoint(dx, dy)); }
};

// Reads the colour a label draws its text in, which is what the colour setters are checked
// against.
QColor textColour(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}

} // namespace

class TitleBarTest : public QObject
{
    Q_OBJECT

private slots:
    void sizeIsForced_data();
    void sizeIsForced();
    void partsSitWhereTheyShouldOnA400PixelBar();
    void closesOnlyOnLeftPressAndReleaseOverTheGlyph_data();
    void closesOnlyOnLeftPressAndReleaseOverTheGlyph();
    void highlightFollowsThePointerWithoutLeaveEvents();
    void propertiesActOnTheirParts();
    void propertiesSurviveSaveAndRestore();
    void absentPropertiesTakeDefaults();
    void inputOnTheSurfaceIsForwardedButNotOnTheLabels();
};

// Each row pairs a requested size with the size the bar ends up with: the height always becomes
// 25, a width below 100 is raised to 100, and 300 is kept.
void TitleBarTest::sizeIsForced_data()
{
    QTest::addColumn<QSize>("asked");
    QTest::addColumn<QSize>("got");

    QTest::newRow("600 twips high") << QSize(300, 40) << QSize(300, 25);
    QTest::newRow("too low") << QSize(300, 10) << QSize(300, 25);
    QTest::newRow("50 pixels wide") << QSize(50, 25) << QSize(100, 25);
    QTest::newRow("both") << QSize(20, 90) << QSize(100, 25);
}

void TitleBarTest::sizeIsForced()
{
    QFETCH(QSize, asked);
    QFETCH(QSize, got);

    // Constructed hidden and without a parent, yet size() is compared straight after resize, so
    // the limits must apply at resize time.
    b8TitleBar bar;
    bar.resize(asked);
    QCOMPARE(bar.size(), got);

    // A layout asking for a tall strip gets the same answer.
    QWidget holder;
    auto* layout = new QVBoxLayout(&holder);
    auto* held = new b8TitleBar;
    // Stretch 1 in a 300-pixel-high holder offers the bar far more than 25 pixels of height, so
    // the check shows that the limit holds under a layout too.
    layout->addWidget(held, 1);
    holder.resize(asked.width() + 40, 300);
    holder.show();
    QCOMPARE(held->height(), 25);
}

void TitleBarTest::partsSitWhereTheyShouldOnA400PixelBar()
{
    b8TitleBar bar;
    bar.resize(400, 25);
    bar.show(); // a hidden widget gets its resize event when shown
    const QLabel* glyph = bar.findChild<QLabel*>("imgClose0");
    const QLabel* hover = bar.findChild<QLabel*>("imgClose1");
    const QLabel* caption = bar.findChild<QLabel*>("lblCaption");
    const QLabel* shadow = bar.findChild<QLabel*>("lblShadow");

    // The 24 × 24 glyph stops 2 pixels short of the right edge: 400 − 2 − 24 = 374.
    QCOMPARE(glyph->geometry(), QRect(374, 0, 24, 24));
    QCOMPARE(hover->geometry(), glyph->geometry());
    QCOMPARE(caption->x(), 8);
    // The shadow sits one pixel left of the caption and one pixel below it.
    QCOMPARE(shadow->pos(), caption->pos() + QPoint(-1, 1));
    // right() is the last pixel column, so right() + 1 is where a label ends; both labels stop
    // exactly at the glyph's left edge.
    QCOMPARE(caption->geometry().right() + 1, 374);
    QCOMPARE(shadow->geometry().right() + 1, 374);
    // Centred with integer division; for example, a 15-pixel-high caption sits at y 5.
    QCOMPARE(caption->y(), (25 - caption->height()) / 2);
}

void TitleBarTest::closesOnlyOnLeftPressAndReleaseOverTheGlyph_data()
{
    // Rows vary the button, whether a press came before the release, and where the real cursor is
    // at release.
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("pressFirst");
    QTest::addColumn<QPoint>("pointerAtRelease"); // relative to the glyph's corner
    QTest::addColumn<bool>("closes");

    QTest::newRow("left press and release") << Qt::LeftButton << true << QPoint(12, 12) << true;
    // (24, 24) still counts as over the glyph although it is one past its last pixel, while (25,
    // 12) does not, so the hit test includes the far edge.
    QTest::newRow("released on the far edge") << Qt::LeftButton << true << QPoint(24, 24) << true;
    QTest::newRow("pressed, moved off, released") << Qt::LeftButton << true << QPoint(-40, 12) << false;
    QTest::newRow("just past the edge") << Qt::LeftButton << true << QPoint(25, 12) << false;
    QTest::newRow("right button") << Qt::RightButton << true << QPoint(12, 12) << false;
    QTest::newRow("release without press") << Qt::LeftButton << false << QPoint(12, 12) << false;
}

void TitleBarTest::closesOnlyOnLeftPressAndReleaseOverTheGlyph()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, pressFirst);
    QFETCH(QPoint, pointerAtRelease);
    QFETCH(bool, closes);

    HeldTitleBar held;
    QVERIFY(QTest::qWaitForWindowExposed(&held.window));
    QLabel* glyph = held.part("imgClose0");

    QCursor::setPos(held.glyphOnScreen(12, 12));
    if (pressFirst)
        QTest::mousePress(glyph, button, {}, QPoint(12, 12));
    // Only the real cursor moves; the release event itself still carries (12, 12), so the outcome
    // depends on the cursor's screen position and not on the event position.
    QCursor::setPos(held.glyphOnScreen(pointerAtRelease.x(), pointerAtRelease.y()));
    QTest::mouseRelease(glyph, button, {}, QPoint(12, 12));

    // A close shows up as the holding window becoming hidden.
    QCOMPARE(!held.window.isVisible(), closes);
}

void TitleBarTest::highlightFollowsThePointerWithoutLeaveEvents()
{
    HeldTitleBar held;
    QVERIFY(QTest::qWaitForWindowExposed(&held.window));
    QLabel* hover = held.part("imgClose1");
    // The highlight is driven by this named timer rather than by leave events, so the test watches
    // its active state.
    auto* timer = held.bar->findChild<QTimer*>("timerCloseHover");
    QVERIFY(!hover->isVisible());

    QCursor::setPos(held.glyphOnScreen(5, 5));
    // A move over imgClose0 shows the highlight label and starts the timer.
    QTest::mouseMove(held.part("imgClose0"), QPoint(5, 5));
    QVERIFY(hover->isVisible());
    QVERIFY(timer->isActive());

    // A press hides the highlight even though the pointer is still over the glyph.
    QTest::mousePress(hover, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!hover->isVisible());

    QCursor::setPos(held.glyphOnScreen(-100, 5));
    // The release comes with the cursor 100 pixels left of the glyph, so nothing closes and the
    // timer keeps running until it sees that the pointer has gone.
    QTest::mouseRelease(held.part("imgClose0"), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(held.window.isVisible());
    QVERIFY(timer->isActive());
    // Waits while processing events, up to QTRY_VERIFY's default timeout, for the timer to stop by
    // itself.
    QTRY_VERIFY(!timer->isActive());
    QVERIFY(!hover->isVisible());
}

void TitleBarTest::propertiesActOnTheirParts()
{
    b8TitleBar bar;
    const QLabel* caption = bar.findChild<QLabel*>("lblCaption");
    const QLabel* shadow = bar.findChild<QLabel*>("lblShadow");
    // The first argument of PropertyChanged is the property's name, as the check on changes.at(1)
    // reads it.
    QSignalSpy changes(&bar, &b8TitleBar::PropertyChanged);
    // Captured before any setter runs, so the check can show that setForeColor leaves the shadow's
    // colour alone.
    const QColor shadowBefore = textColour(shadow);

    bar.setCaption("Tarjetas");
    bar.setForeColor(VeltColor::rgb(255, 0, 0));
    bar.setAlignment(b8TitleBar::AlignCentre);

    QCOMPARE(caption->text(), QString("Tarjetas"));
    QCOMPARE(shadow->text(), QString("Tarjetas"));
    QCOMPARE(textColour(caption), QColor(255, 0, 0));
    QCOMPARE(textColour(shadow), shadowBefore);
    // ForeColor returns a VeltColor value rather than a QColor; for rgb(255, 0, 0) the test
    // expects Value(0x0000FF).
    QCOMPARE(bar.ForeColor(), VeltColor::Value(0x0000FF));
    QVERIFY(shadow->alignment() & Qt::AlignHCenter);
    // One signal per setter in call order, so index 1 is the setForeColor call.
    QCOMPARE(changes.count(), 3);
    QCOMPARE(changes.at(1).at(0).toString(), QString("ForeColor"));
}

void TitleBarTest::propertiesSurviveSaveAndRestore()
{
    QTemporaryDir dir;
    // An INI file inside a temporary directory, which goes away with dir when the test ends.
    QSettings bag(dir.filePath("screen.ini"), QSettings::IniFormat);
    QPixmap picture(4, 4);
    picture.fill(Qt::red);
    {
        // Destroyed at the end of the block, before bag.sync, so the stored values cannot rely on
        // this widget still existing.
        b8TitleBar designed;
        designed.setCaption("Sucursales");
        designed.setAlignment(b8TitleBar::AlignRight);
        designed.setCaptionFont(QFont("Arial", 12, QFont::Bold));
        designed.setForeColor(0);
        designed.setShadowColor(VeltColor::rgb(10, 20, 30));
        designed.setBorderColor(VeltColor::rgb(1, 2, 3));
        designed.setBackColor(16761024);
        designed.setMousePointer(2);
        designed.setImage(picture);
        designed.WriteProperties(bag);
    }
    // Flushes to disk so that reread, a second QSettings on the same path, sees the written keys.
    bag.sync();
    QSettings reread(dir.filePath("screen.ini"), QSettings::IniFormat);

    b8TitleBar loaded;
    loaded.ReadProperties(reread);

    QCOMPARE(loaded.Caption(), QString("Sucursales"));
    QCOMPARE(loaded.Alignment(), qint16(b8TitleBar::AlignRight));
    QCOMPARE(loaded.Font().family(), QString("Arial"));
    QVERIFY(loaded.Font().bold());
    QCOMPARE(loaded.ForeColor(), VeltColor::Value(0));
    QCOMPARE(loaded.ShadowColor(), VeltColor::rgb(10, 20, 30));
    // The shadow label takes the caption's colour first, then its own.
    QCOMPARE(textColour(loaded.findChild<QLabel*>("lblShadow")), QColor(10, 20, 30));
    QCOMPARE(loaded.BorderColor(), VeltColor::rgb(1, 2, 3));
    QCOMPARE(loaded.BackColor(), VeltColor::rgb(192, 192, 255));
    QCOMPARE(loaded.MousePointer(), qint16(2));
    // A MousePointer of 2 is applied to the widget as Qt::CrossCursor.
    QCOMPARE(loaded.cursor().shape(), Qt::CrossCursor);
    // The image comes back as pixels: one pixel of the red 4 × 4 fill reads back as red.
    QCOMPARE(loaded.Image().toImage().pixelColor(1, 1), QColor(Qt::red));
}

void TitleBarTest::absentPropertiesTakeDefaults()
{
    QTemporaryDir dir;
    // Nothing has been written to this path, so every key is absent.
    QSettings empty(dir.filePath("empty.ini"), QSettings::IniFormat);
    QWidget screen;
    QFont screenFont("DejaVu Serif", 14);
    // With no font stored, the bar's font is expected to match this parent's font, checked by
    // family and point size.
    screen.setFont(screenFont);
    auto* bar = new b8TitleBar(&screen);
    // Non-default values are set first, so the checks show that ReadProperties resets them instead
    // of keeping what is there.
    bar->setCaption("cambiado");
    bar->setShadowColor(0);

    bar->ReadProperties(empty);

    QCOMPARE(bar->Caption(), QString("b8 Title Bar"));
    QCOMPARE(bar->Alignment(), qint16(0));
    QCOMPARE(bar->ForeColor(), VeltColor::Value(0x808080));
    QCOMPARE(bar->ShadowColor(), VeltColor::Value(0xFFFFFF));
    QCOMPARE(bar->BorderColor(), VeltColor::Value(0xC0C0C0));
    QCOMPARE(bar->BackColor(), VeltColor::Value(0xFFFFFF));
    QCOMPARE(bar->MousePointer(), qint16(0));
    QVERIFY(bar->Image().isNull());
    QCOMPARE(bar->Font().family(), screenFont.family());
    QCOMPARE(bar->Font().pointSize(), 14);
}

void TitleBarTest::inputOnTheSurfaceIsForwardedButNotOnTheLabels()
{
    HeldTitleBar held;
    QVERIFY(QTest::qWaitForWindowExposed(&held.window));
    // The checks below read MouseDown's arguments as button, shift state, then x and y as floats.
    QSignalSpy downs(held.bar, &b8TitleBar::MouseDown);
    QSignalSpy clicks(held.bar, &b8TitleBar::Click);

    // The two clicks on the bar's surface each emit MouseDown, while the clicks on the caption and
    // the glyph emit none; only one of the four emits Click.
    QTest::mouseClick(held.bar, Qt::RightButton, Qt::ShiftModifier, QPoint(300, 5));
    QTest::mouseClick(held.bar, Qt::LeftButton, {}, QPoint(300, 5));
    QTest::mouseClick(held.part("lblCaption"), Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseClick(held.part("imgClose0"), Qt::RightButton, {}, QPoint(3, 3));

    QCOMPARE(downs.count(), 2);
    const QList<QVariant> first = downs.at(0);
    QCOMPARE(first.at(0).value<qint16>(), qint16(2)); // right button
    QCOMPARE(first.at(1).value<qint16>(), qint16(1)); // shift
    // Coordinates arrive in the bar's own pixels, as given to mouseClick.
    QCOMPARE(first.at(2).toFloat(), 300.0f);
    QCOMPARE(first.at(3).toFloat(), 5.0f);
    QCOMPARE(clicks.count(), 1);
}

QTEST_MAIN(TitleBarTest)
#include "tst_titlebar.moc"

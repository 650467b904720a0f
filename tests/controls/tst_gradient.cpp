/*
 * Checks clsGrad, which stores two colours and an angle and paints a stepped linear gradient onto
 * an image, widget or painter. Pure checks cover how BlendColors splits a range into steps, how
 * angles are reduced to one turn, the default values and how system colour codes are resolved
 * through the application palette. Drawing checks fill a magenta image, so any pixel left
 * unpainted shows up. WarningCatcher swaps in a handler for clsGrad's warnings for the length of
 * one test and restores the previous one when it is destroyed.
 */
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QWidget>
#include <QtTest>
#include <clsGrad.h>

using VeltColor::rgb;
using Colours = QList<VeltColor::Value>;

namespace {

// Captures what clsGrad reports instead of a message box popping up.
struct WarningCatcher
{
    QStringList titles;
    QStringList descriptions;
    // The handler that was set before, put back by the destructor so later tests get normal
    // reporting again.
    clsGrad::WarningHandler previous;

    WarningCatcher()
    {
        previous = clsGrad::setWarningHandler([this](const QString& title, const QString& text) {
            titles << title;
            descriptions << text;
        });
    }
    ~WarningCatcher() { clsGrad::setWarningHandler(previous); }
};

// A colour no test gradient uses, so any pixel still this colour was never painted.
const QColor Unpainted(255, 0, 255);

QImage blankImage(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Unpainted);
    return image;
}

} // namespace

class GradientTest : public QObject
{
    Q_OBJECT

private slots:
    void blendColors_data();
    void blendColors();
    void angleIsReducedToOneTurn_data();
    void angleIsReducedToOneTurn();
    void defaults();
    void systemColoursAreStoredAsTheirActualColour();
    void linesRunAcrossTheDirection_data();
    void linesRunAcrossTheDirection();
    void everyPixelIsPaintedAtAnyAngle_data();
    void everyPixelIsPaintedAtAnyAngle();
    void drawOnAOnePixelHighAreaDrawsNothing();
    void failuresAreReportedAsGradientRect();
};

void GradientTest::blendColors_data()
{
    QTest::addColumn<VeltColor::Value>("from");
    QTest::addColumn<VeltColor::Value>("to");
    QTest::addColumn<int>("steps");
    QTest::addColumn<Colours>("expected");

    // Each middle value is from plus (to-from)*i/steps, rounded: 255/4 = 63.75 gives 64 and 510/4
    // = 127.5 gives 128. The last value is always set to the end colour, so 255 replaces 191.25.
    QTest::newRow("black to blue, divided by steps, last forced")
        << rgb(0, 0, 0) << rgb(0, 0, 255) << 4
        << Colours{rgb(0, 0, 0), rgb(0, 0, 64), rgb(0, 0, 128), rgb(0, 0, 255)};
    // Rounding halves goes to the even number: 5/4 = 1.25 gives 1 and 10/4 = 2.5 gives 2. The last
    // value is set to 5 instead of rounding 3.75 to 4.
    QTest::newRow("halves go to the even number")
        << rgb(0, 0, 0) << rgb(5, 0, 0) << 4
        << Colours{rgb(0, 0, 0), rgb(1, 0, 0), rgb(2, 0, 0), rgb(5, 0, 0)};
    // Channels can fall as well as rise: red 255-255/3 = 170, green 100-60/3 = 80, blue 0+30/3 =
    // 10.
    QTest::newRow("falling channels") << rgb(255, 100, 0) << rgb(0, 40, 30) << 3
                                      << Colours{rgb(255, 100, 0), rgb(170, 80, 10), rgb(0, 40, 30)};
    // With fewer than two steps the result still holds both end colours, so count is 2.
    QTest::newRow("one step gives both ends")
        << rgb(1, 2, 3) << rgb(4, 5, 6) << 1 << Colours{rgb(1, 2, 3), rgb(4, 5, 6)};
    QTest::newRow("no steps gives both ends")
        << rgb(1, 2, 3) << rgb(4, 5, 6) << 0 << Colours{rgb(1, 2, 3), rgb(4, 5, 6)};
}

void GradientTest::blendColors()
{
    QFETCH(VeltColor::Value, from);
    QFETCH(VeltColor::Value, to);
    QFETCH(int, steps);
    QFETCH(Colours, expected);

    // The list starts non-empty so the test proves BlendColors replaces its contents instead of
    // appending.
    Colours produced{0xDEAD};
    const int count = clsGrad::BlendColors(from, to, steps, produced);

    QCOMPARE(count, int(expected.size()));
    QCOMPARE(produced, expected);
}

void GradientTest::angleIsReducedToOneTurn_data()
{
    QTest::addColumn<float>("asked");
    QTest::addColumn<float>("stored");

    QTest::newRow("720") << 720.0f << 0.0f;
    QTest::newRow("360") << 360.0f << 0.0f;
    // Negative angles wrap forward: -45+360 = 315 and -405+720 = 315.
    QTest::newRow("-45") << -45.0f << 315.0f;
    QTest::newRow("-405") << -405.0f << 315.0f;
    // Fractions survive the reduction: 400.5-360 = 40.5.
    QTest::newRow("400.5") << 400.5f << 40.5f;
    QTest::newRow("90") << 90.0f << 90.0f;
}

void GradientTest::angleIsReducedToOneTurn()
{
    QFETCH(float, asked);
    QFETCH(float, stored);

    clsGrad gradient;
    gradient.setAngle(asked);
    QCOMPARE(gradient.Angle(), stored);
}

void GradientTest::defaults()
{
    const clsGrad gradient;
    QCOMPARE(gradient.Color1(), VeltColor::Value(0xFFFFD0));
    QCOMPARE(gradient.Color2(), VeltColor::Value(0x400000));
    QCOMPARE(gradient.Angle(), 315.0f);
}

void GradientTest::systemColoursAreStoredAsTheirActualColour()
{
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Active, QPalette::Base, QColor(12, 34, 56));
    QGuiApplication::setPalette(palette);

    clsGrad gradient;
    gradient.setColor1(0x80000005); // window background
    // Codes the palette cannot resolve are stored unchanged.
    gradient.setColor2(0x80000019); // no such system colour: kept as given

    QCOMPARE(gradient.Color1(), rgb(12, 34, 56));
    QCOMPARE(gradient.Color2(), VeltColor::Value(0x80000019));
    // The application palette is shared by every test in the process, so it is reset here.
    QGuiApplication::setPalette(QPalette());
}

void GradientTest::linesRunAcrossTheDirection_data()
{
    QTest::addColumn<float>("angle");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("vertical");   // lines vertical, else horizontal
    QTest::addColumn<bool>("fromOrigin"); // Color1 at the left/top, else right/bottom

    // Angles run counter-clockwise from the right: 0 puts Color1 at the left and 90 puts it at the
    // bottom.
    QTest::newRow("0: left to right") << 0.0f << QSize(200, 20) << true << true;
    QTest::newRow("90: bottom to top") << 90.0f << QSize(20, 200) << false << false;
    QTest::newRow("180: right to left") << 180.0f << QSize(200, 20) << true << false;
    QTest::newRow("270: top to bottom") << 270.0f << QSize(20, 200) << false << true;
}

void GradientTest::linesRunAcrossTheDirection()
{
    QFETCH(float, angle);
    QFETCH(QSize, size);
    QFETCH(bool, vertical);
    QFETCH(bool, fromOrigin);

    clsGrad gradient;
    gradient.setColor1(rgb(255, 255, 255));
    gradient.setColor2(rgb(0, 0, 0));
    gradient.setAngle(angle);
    QImage image = blankImage(size);
    QVERIFY(gradient.Draw(&image));

    // length is measured along the gradient and across is measured along each line of one colour.
    const int length = vertical ? size.width() : size.height();
    const int across = vertical ? size.height() : size.width();
    auto pixel = [&](int along, int side) {
        return vertical ? image.pixelColor(along, side) : image.pixelColor(side, along);
    };
    // Position along the gradient, counted from where Color1 starts.
    auto fromStart = [&](int step) { return fromOrigin ? step : length - 1 - step; };

    int previousGrey = 256;
    for (int step = 0; step < length; ++step) {
        const QColor line = pixel(fromStart(step), 0);
        for (int side = 1; side < across; ++side)
            QCOMPARE(pixel(fromStart(step), side), line);
        // Going from white to black, red must fall strictly at each step, so no two lines repeat a
        // colour.
        QVERIFY2(line.red() < previousGrey, qPrintable(QString("step %1").arg(step)));
        previousGrey = line.red();
    }
    // The first line may lie on the starting edge or just beyond it, and
    // Color2 itself lies beyond the far edge.
    QVERIFY(pixel(fromStart(0), 0).red() >= 254);
    // The last line is still above black, because the end colour lies just past the image edge.
    QVERIFY(previousGrey > 0);
}

void GradientTest::everyPixelIsPaintedAtAnyAngle_data()
{
    QTest::addColumn<float>("angle");
    // The angles include diagonals and angles in every quadrant, on purpose.
    const float angles[] = {0, 30, 45, 90, 135, 200, 225, 300, 315};
    for (float angle : angles)
        QTest::addRow("%g", double(angle)) << angle;
}

void GradientTest::everyPixelIsPaintedAtAnyAngle()
{
    QFETCH(float, angle);

    clsGrad gradient;
    gradient.setAngle(angle);
    // Odd width and height show rounding gaps at the edges that even sizes would hide.
    QImage image = blankImage(QSize(97, 41));
    QVERIFY(gradient.Draw(&image));

    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QVERIFY2(image.pixelColor(x, y) != Unpainted, qPrintable(QString("%1,%2").arg(x).arg(y)));
}

void GradientTest::drawOnAOnePixelHighAreaDrawsNothing()
{
    WarningCatcher warnings;
    clsGrad gradient;
    QImage image = blankImage(QSize(200, 1));

    // A one-pixel-high area is too small to draw on: Draw returns false and leaves the image
    // untouched.
    QVERIFY(!gradient.Draw(&image));
    QCOMPARE(image.pixelColor(100, 0), Unpainted);
    QVERIFY(warnings.titles.isEmpty()); // too small is not a failure
}

void GradientTest::failuresAreReportedAsGradientRect()
{
    WarningCatcher warnings;
    clsGrad gradient;

    QPainter notPainting;
    // A QPainter that was never begun makes DrawGradient return 0 and raise a warning.
    QCOMPARE(gradient.DrawGradient(&notPainting, 50, 50), 0);

    QWidget outsidePaintEvent;
    outsidePaintEvent.resize(50, 50);
    // These messages are Qt's own for painting on a widget outside its paint event; ignoring them
    // keeps the test from failing on them.
    QTest::ignoreMessage(QtWarningMsg, "QWidget::paintEngine: Should no longer be called");
    QTest::ignoreMessage(QtWarningMsg, "QPainter::begin: Paint device returned engine == 0, type: 1");
    QVERIFY(!gradient.Draw(&outsidePaintEvent));

    // Both failures are reported under the same title, one warning each.
    QCOMPARE(warnings.titles, QStringList({"GradientRect", "GradientRect"}));
    QVERIFY(!warnings.descriptions.first().isEmpty());
}

QTEST_MAIN(GradientTest)
#include "tst_gradient.moc"

/*
 * Checks DecoratedFrame's layout and painting. One test nests one frame in another and expects
 * each child to sit below the header height and inside its parent. The other test grabs a frame
 * over a green background and expects the green to show at the rounded corners, with a
 * white-to-black gradient running left to right across the header.
 */
#include <DecoratedFrame.h>
#include <QLabel>
#include <QtTest>

class DecoratedFrameTest : public QObject
{
    Q_OBJECT

private slots:
    void nestedFramesHoldTheirWidgetBelowTheHeader();
    void cornersAreRoundAndHeaderIsAGradient();
};

void DecoratedFrameTest::nestedFramesHoldTheirWidgetBelowTheHeader()
{
    // The trailing space in the caption is kept on purpose: caption() must return it unchanged.
    DecoratedFrame outer(QStringLiteral("Puntos de Lealtad "));
    auto* inner = new DecoratedFrame(QStringLiteral("Recibo"));
    auto* receipt = new QLabel(QStringLiteral("recibo"));
    inner->setWidget(receipt);
    outer.setWidget(inner);
    outer.resize(300, 300);
    outer.show();
    // Geometry is checked only after the window is exposed, because layouts are settled by then.
    QVERIFY(QTest::qWaitForWindowExposed(&outer));

    QCOMPARE(inner->parentWidget(), &outer);
    QCOMPARE(outer.caption(), QStringLiteral("Puntos de Lealtad "));
    QVERIFY(inner->y() >= DecoratedFrame::HeaderHeight);
    QVERIFY(receipt->y() >= DecoratedFrame::HeaderHeight);
    QVERIFY(outer.rect().contains(inner->geometry()));
    QVERIFY(inner->rect().contains(receipt->geometry()));
    // The label must grow to fill the inner frame, not stay at its natural one-line height.
    QVERIFY(receipt->height() > 100);
}

void DecoratedFrameTest::cornersAreRoundAndHeaderIsAGradient()
{
    QWidget background;
    background.setAutoFillBackground(true);
    QPalette palette = background.palette();
    palette.setColor(QPalette::Window, QColor(0, 255, 0));
    background.setPalette(palette);
    auto* frame = new DecoratedFrame(QString(), &background);
    frame->setGradient(VeltColor::rgb(255, 255, 255), VeltColor::rgb(0, 0, 0), 0.0f);
    frame->setGeometry(0, 0, 200, 100);
    background.resize(200, 100);

    const QImage shot = background.grab().toImage();

    // Opposite corners still show the green background, which is only possible if the corners are
    // rounded and left unpainted.
    QCOMPARE(shot.pixelColor(0, 0), QColor(0, 255, 0));
    QCOMPARE(shot.pixelColor(199, 99), QColor(0, 255, 0));
    const QColor nearLeft = shot.pixelColor(20, 10);
    const QColor nearRight = shot.pixelColor(180, 10);
    // With white at the left and black at the right at angle 0, red falls by more than 100 across
    // the width.
    QVERIFY(nearLeft.red() > nearRight.red() + 100);
}

QTEST_MAIN(DecoratedFrameTest)
#include "tst_decoratedframe.moc"

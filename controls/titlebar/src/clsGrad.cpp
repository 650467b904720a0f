#include "clsGrad.h"

#include <QImage>
#include <QMessageBox>
#include <QPaintDevice>
#include <QPainter>
#include <QPoint>
#include <QPointF>
#include <cmath>
#include <vector>

namespace {

constexpr double RadiansPerDegree = 0.017453292519943278;
constexpr std::size_t PointBlock = 1000;

clsGrad::WarningHandler& warningHandler()
{
    static clsGrad::WarningHandler handler;
    return handler;
}

// Rounds halves to the even neighbour, like the platform's integer conversion.
long roundHalfEven(double value)
{
    return std::lrint(value);
}

struct Sweep
{
    bool alongX;
    int step; // +1 or -1 pixel per line
};

Sweep chooseSweep(float angle, const QPointF& p0, const QPointF& p1)
{
    const bool alongX = std::abs(p0.y() - p1.y()) >= std::abs(p0.x() - p1.x());
    int stepX = 1;
    int stepY = 1;
    if (angle <= 90) {
        stepX = 1;
        stepY = -1;
    } else if (angle <= 180) {
        stepX = -1;
        stepY = -1;
    } else if (angle <= 270) {
        stepX = -1;
        stepY = 1;
    }
    return {alongX, alongX ? stepX : stepY};
}

// Moves the segment so that it lies just outside the area on the side where
// the sweep starts.
QPointF startOffset(const Sweep& sweep, const QPointF& p0, const QPointF& p1, int width, int height)
{
    if (sweep.alongX)
        return {sweep.step > 0 ? -std::max(p0.x(), p1.x()) : width - std::min(p0.x(), p1.x()), 0.0};
    return {0.0, sweep.step > 0 ? -std::max(p0.y(), p1.y()) : height - std::min(p0.y(), p1.y())};
}

bool beyondFarSide(const Sweep& sweep, const QPoint& a, const QPoint& b, int width, int height)
{
    if (sweep.alongX)
        return sweep.step > 0 ? (a.x() > width && b.x() > width) : (a.x() < 0 && b.x() < 0);
    return sweep.step > 0 ? (a.y() > height && b.y() > height) : (a.y() < 0 && b.y() < 0);
}

QPoint roundedPoint(const QPointF& point)
{
    return {int(roundHalfEven(point.x())), int(roundHalfEven(point.y()))};
}

// Position on the line a–b across its major axis at `along` on that axis.
int acrossAt(int along, int alongA, int acrossA, int alongB, int acrossB)
{
    if (alongA == alongB)
        return acrossA;
    const double t = double(along - alongA) / double(alongB - alongA);
    return int(std::floor(acrossA + t * (acrossB - acrossA) + 0.5));
}

// Draws every line of the list, line k being the first line moved k steps
// along the sweep axis. Each column (or row) crossed by the lines gets one
// pixel per line, so line k owns the pixel whose distance from the first
// line is k steps. Rasterising this way rather than with QPainter::drawLine
// keeps the lines exact translates of each other: Qt re-rasterises lines it
// has to clip at the edge of the device, which leaves single-pixel holes.
QImage rasteriseLines(const Sweep& sweep, QPoint first, QPoint second, const QList<VeltColor::Value>& colours,
                      int width, int height)
{
    QList<QRgb> table;
    table.reserve(colours.size());
    for (VeltColor::Value colour : colours)
        table.append(VeltColor::toQColor(colour).rgb());

    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    const int lines = int(table.size());
    if (sweep.alongX) {
        // Lines run mostly up and down: one pixel per row.
        for (int y = 0; y < height; ++y) {
            const int base = acrossAt(y, first.y(), first.x(), second.y(), second.x());
            auto* row = reinterpret_cast<QRgb*>(canvas.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const int line = (x - base) * sweep.step;
                if (line >= 0 && line < lines)
                    row[x] = table.at(line);
            }
        }
    } else {
        for (int x = 0; x < width; ++x) {
            const int base = acrossAt(x, first.x(), first.y(), second.x(), second.y());
            for (int y = 0; y < height; ++y) {
                const int line = (y - base) * sweep.step;
                if (line >= 0 && line < lines)
                    reinterpret_cast<QRgb*>(canvas.scanLine(y))[x] = table.at(line);
            }
        }
    }
    return canvas;
}

} // namespace

clsGrad::WarningHandler clsGrad::setWarningHandler(WarningHandler handler)
{
    WarningHandler previous = std::move(warningHandler());
    warningHandler() = std::move(handler);
    return previous;
}

void clsGrad::reportFailure(const QString& description)
{
    const QString title = QStringLiteral("GradientRect");
    if (warningHandler())
        warningHandler()(title, description);
    else
        QMessageBox::warning(nullptr, title, description);
}

void clsGrad::setColor1(VeltColor::Value lData)
{
    m_color1 = VeltColor::resolveSystemColor(lData);
}

void clsGrad::setColor2(VeltColor::Value lData)
{
    m_color2 = VeltColor::resolveSystemColor(lData);
}

void clsGrad::setAngle(float fData)
{
    m_angle = reduceAngle(fData);
}

float clsGrad::reduceAngle(double degrees)
{
    return float(degrees - 360.0 * std::floor(degrees / 360.0));
}

bool clsGrad::Draw(QPaintDevice* picObj)
{
    // Qt paints widgets through a back buffer, so unlike a raw window there is
    // no half-drawn state to hide while the lines go out.
    if (!picObj)
        return false;
    const int width = picObj->width();
    const int height = picObj->height();
    if (width <= 1 || height <= 1)
        return false;
    QPainter painter;
    if (!painter.begin(picObj)) {
        reportFailure(QStringLiteral("No se puede pintar sobre esta ventana."));
        return false;
    }
    return DrawGradient(&painter, width, height) > 0;
}

int clsGrad::DrawGradient(QPainter* hDc, int lWidth, int lHeight)
{
    if (!hDc || !hDc->isActive()) {
        reportFailure(QStringLiteral("El contexto de dibujo no es válido."));
        return 0;
    }

    const QPointF centre(lWidth / 2, lHeight / 2);
    const double longest = std::max(lWidth, lHeight);
    const double halfLength = (std::sqrt(longest * longest + longest * longest) + 2.0) / 2.0;

    // A horizontal segment through the centre, turned to lie across the
    // gradient direction.
    const double turn = reduceAngle(double(m_angle) + 90.0) * RadiansPerDegree;
    const double cosT = std::cos(turn);
    const double sinT = std::sin(turn);
    auto turned = [&](double dx, double dy) {
        return QPointF(centre.x() + dx * cosT + dy * sinT, centre.y() + dy * cosT - dx * sinT);
    };
    const QPointF p0 = turned(-halfLength, 0.0);
    const QPointF p1 = turned(halfLength, 0.0);

    const Sweep sweep = chooseSweep(m_angle, p0, p1);
    const QPointF offset = startOffset(sweep, p0, p1, lWidth, lHeight);
    const QPoint step = sweep.alongX ? QPoint(sweep.step, 0) : QPoint(0, sweep.step);

    std::vector<QPoint> points;
    points.reserve(PointBlock);
    points.push_back(roundedPoint(p0 + offset));
    points.push_back(roundedPoint(p1 + offset));
    while (!beyondFarSide(sweep, points[points.size() - 2], points.back(), lWidth, lHeight)) {
        if (points.size() == points.capacity())
            points.reserve(points.capacity() + PointBlock);
        points.push_back(points[points.size() - 2] + step);
    }

    QList<VeltColor::Value> colours;
    const int lineCount = int(roundHalfEven(double(points.size()) / 2.0));
    BlendColors(m_color1, m_color2, lineCount, colours);

    hDc->drawImage(0, 0, rasteriseLines(sweep, points[0], points[1], colours, lWidth, lHeight));
    return lineCount;
}

int clsGrad::BlendColors(VeltColor::Value lColor1, VeltColor::Value lColor2, int lSteps,
                         QList<VeltColor::Value>& laRetColors)
{
    using namespace VeltColor;
    lSteps = std::max(lSteps, 2);
    const double redStep = double(red(lColor2) - red(lColor1)) / lSteps;
    const double greenStep = double(green(lColor2) - green(lColor1)) / lSteps;
    const double blueStep = double(blue(lColor2) - blue(lColor1)) / lSteps;

    laRetColors.resize(lSteps);
    laRetColors[0] = lColor1;
    for (int i = 1; i < lSteps - 1; ++i) {
        laRetColors[i] = rgb(int(roundHalfEven(red(lColor1) + i * redStep)),
                             int(roundHalfEven(green(lColor1) + i * greenStep)),
                             int(roundHalfEven(blue(lColor1) + i * blueStep)));
    }
    laRetColors[lSteps - 1] = lColor2;
    return lSteps;
}

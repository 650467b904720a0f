#pragma once

#include "VeltColor.h"
#include "VeltControlsExport.h"

#include <QList>
#include <functional>

class QPaintDevice;
class QPainter;
class QString;

// Two-colour linear gradient at any angle, painted as one-pixel lines
// perpendicular to the gradient direction, each in its own blended colour.
// Failures are reported under the title "GradientRect" through the warning
// handler (a warning message box unless a handler is installed).
class VELTCONTROLS_EXPORT clsGrad
{
public:
    using WarningHandler = std::function<void(const QString& title, const QString& description)>;

    // Installs a handler for failure reports and returns the previous one; an
    // empty handler restores the message box.
    static WarningHandler setWarningHandler(WarningHandler handler);

    VeltColor::Value Color1() const { return m_color1; }
    void setColor1(VeltColor::Value lData);
    VeltColor::Value Color2() const { return m_color2; }
    void setColor2(VeltColor::Value lData);
    // Degrees counter-clockwise from the positive x axis, y pointing up;
    // stored reduced to [0, 360).
    float Angle() const { return m_angle; }
    void setAngle(float fData);

    // Paints the whole area of picObj (a widget inside its paint event, an
    // image, a pixmap…). True when the gradient was drawn.
    bool Draw(QPaintDevice* picObj);
    // Paints a lWidth × lHeight area through hDc; the number of lines drawn,
    // 0 after a reported failure.
    int DrawGradient(QPainter* hDc, int lWidth, int lHeight);
    // lSteps colours from lColor1 to lColor2 (at least 2); returns how many.
    static int BlendColors(VeltColor::Value lColor1, VeltColor::Value lColor2, int lSteps,
                           QList<VeltColor::Value>& laRetColors);

    // Angle reduction used for Angle and for the segment's turn.
    static float reduceAngle(double degrees);

private:
    static void reportFailure(const QString& description);

    VeltColor::Value m_color1 = VeltColor::rgb(208, 255, 255);
    VeltColor::Value m_color2 = VeltColor::rgb(0, 0, 64);
    float m_angle = 315.0f;
};

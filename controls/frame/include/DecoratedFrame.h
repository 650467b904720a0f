#pragma once

#include <QImage>
#include <QWidget>
#include <VeltColor.h>

class QVBoxLayout;

// Frame with rounded corners, a gradient header and a caption box, used
// around the receipt box of the points and wallet screens (nested: the
// screen's subject outside, "Recibo" inside). The held widget fills the body.
class DecoratedFrame : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)

public:
    static constexpr int HeaderHeight = 30;
    static constexpr int CornerRadius = 9;

    explicit DecoratedFrame(const QString& caption = QString(), QWidget* parent = nullptr);
    // As a form builds it; the caption comes after.
    explicit DecoratedFrame(QWidget* parent) : DecoratedFrame(QString(), parent) {}

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);

    // Colours and angle of the header gradient.
    void setGradient(VeltColor::Value start, VeltColor::Value end, float angle);

    // Puts widget in the body; the frame takes ownership. Replaces (and
    // deletes) a previously held widget.
    void setWidget(QWidget* widget);
    QWidget* widget() const { return m_widget; }

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPainterPath outline() const;
    const QImage& headerImage();
    QRectF captionBox() const;
    void paintCaptionBox(QPainter& painter);

    QString m_caption;
    VeltColor::Value m_gradientStart = VeltColor::rgb(192, 192, 255);
    VeltColor::Value m_gradientEnd = VeltColor::rgb(70, 90, 170);
    float m_gradientAngle = 0.0f;
    QImage m_headerCache;
    QVBoxLayout* m_body = nullptr;
    QWidget* m_widget = nullptr;
};

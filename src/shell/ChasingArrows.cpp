/*
 * Draws a spinning wheel of twelve spokes whose brightness fades behind a leading spoke. A timer
 * runs from show to hide, and each tick moves the leading spoke on by one and asks for a repaint.
 */
#include "shell/ChasingArrows.h"

#include <QPainter>

namespace lw {

ChasingArrows::ChasingArrows(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // This is integer division: 1000 / 12 is 83 ms, so one full turn takes 996 ms.
    timer_.setInterval(1000 / kSpokes); // one turn a second
    connect(&timer_, &QTimer::timeout, this, [this] {
        leadingSpoke_ = (leadingSpoke_ + 1) % kSpokes;
        update();
    });
}

void ChasingArrows::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QColor ink = palette().color(QPalette::WindowText);
    QPen pen(ink, side / 12.0, Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        // The spokes behind the leading one fade, which reads as turning.
        const int age = (leadingSpoke_ - i + kSpokes) % kSpokes;
        ink.setAlphaF(1.0 - 0.8 * age / (kSpokes - 1));
        pen.setColor(ink);
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * i / kSpokes);
        painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.42));
        painter.restore();
    }
}

void ChasingArrows::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    timer_.start();
}

void ChasingArrows::hideEvent(QHideEvent* event)
{
    timer_.stop();
    QWidget::hideEvent(event);
}

} // namespace lw

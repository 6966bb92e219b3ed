#pragma once

#include <QTimer>
#include <QWidget>

namespace lw {

// A small indeterminate progress wheel: twelve spokes, one bright, turning.
// It animates only while shown, so a hidden wheel costs nothing.
class ChasingArrows final : public QWidget {
    Q_OBJECT
public:
    explicit ChasingArrows(QWidget* parent = nullptr);

    bool isAnimating() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static constexpr int kSpokes = 12;
    QTimer timer_;
    int leadingSpoke_ = 0;
};

} // namespace lw

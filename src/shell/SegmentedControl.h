#pragma once

#include <QButtonGroup>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QPushButton;

namespace lw {

// A row of segments of which exactly one is selected once a selection has been
// made (none is until then). Selecting a segment raises no event of its own:
// whoever needs the choice reads selectedIndex() when it needs it.
class SegmentedControl final : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(QWidget* parent = nullptr);

    void addSegment(const QString& caption, int width);
    // Shares the control's width among the segments in proportion to theirs.
    void fitSegmentsToWidth();

    int segmentCount() const;
    QString caption(int index) const;
    QPushButton* segment(int index) const;
    // -1 while nothing has been selected.
    int selectedIndex() const;
    void setSelectedIndex(int index);

    // Raises opening() the first time it is called: the control's Opening
    // event, which comes when its window opens.
    void open();

signals:
    void opening();

private:
    QHBoxLayout* row_;
    QButtonGroup group_;
    bool opened_ = false;
};

} // namespace lw

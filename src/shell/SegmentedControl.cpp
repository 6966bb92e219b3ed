/*
 * Builds a row of checkable push buttons kept in one exclusive QButtonGroup, each button's id
 * being the order it was added, so every index-based accessor looks up by id. Nothing is checked
 * until setSelectedIndex() or a click, so checkedId() is -1 until then.
 */
#include "shell/SegmentedControl.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace lw {

SegmentedControl::SegmentedControl(QWidget* parent)
    : QWidget(parent)
    , row_(new QHBoxLayout(this))
{
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    group_.setExclusive(true);
}

void SegmentedControl::addSegment(const QString& caption, int width)
{
    auto* button = new QPushButton(caption, this);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus); // the control is not a tab stop
    button->setFixedWidth(width);
    // A control not yet given a height gets 24-pixel segments.
    button->setFixedHeight(height() > 0 ? height() : 24);
    // The id is the count before adding: 0, 1, 2 and so on, matching the indexes used by button(),
    // caption() and checkedId().
    group_.addButton(button, group_.buttons().size());
    row_->addWidget(button);
}

void SegmentedControl::fitSegmentsToWidth()
{
    const auto buttons = group_.buttons();
    int total = 0;
    for (auto* b : buttons)
        total += b->width();
    // With no segments there is nothing to share.
    if (total <= 0)
        return;
    int left = width();
    for (int i = 0; i < buttons.size(); ++i) {
        auto* b = group_.button(i);
        // The last segment takes what is left so rounding leaves no gap: width 100 over segments
        // of 30, 30, 30 gives 33, 33, then 34.
        const int w = i + 1 == buttons.size() ? left : width() * b->width() / total;
        b->setFixedSize(w, height());
        left -= w;
    }
}

int SegmentedControl::segmentCount() const
{
    return group_.buttons().size();
}

QString SegmentedControl::caption(int index) const
{
    auto* b = group_.button(index);
    return b ? b->text() : QString();
}

QPushButton* SegmentedControl::segment(int index) const
{
    return qobject_cast<QPushButton*>(group_.button(index));
}

int SegmentedControl::selectedIndex() const
{
    return group_.checkedId();
}

void SegmentedControl::setSelectedIndex(int index)
{
    if (auto* b = group_.button(index))
        b->setChecked(true);
}

void SegmentedControl::open()
{
    // Later calls are ignored, so opening() is raised at most once.
    if (opened_)
        return;
    opened_ = true;
    emit opening();
}

} // namespace lw

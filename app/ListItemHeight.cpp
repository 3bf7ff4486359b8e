/*
 * Swaps the drop-down's item delegate for one that keeps the usual width of an item but reports a
 * fixed height.
 */
#include "ListItemHeight.h"

#include <QComboBox>
#include <QStyledItemDelegate>

namespace vetlis {

namespace {

class FixedHeightDelegate : public QStyledItemDelegate {
public:
    FixedHeightDelegate(int pixels, QObject* parent) : QStyledItemDelegate(parent), pixels_(pixels) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), pixels_};
    }

private:
    int pixels_;
};

} // namespace

void SetListItemHeight(QComboBox& list, int pixels)
{
    // The list is the delegate's parent, so the delegate is destroyed with it.
    list.setItemDelegate(new FixedHeightDelegate(pixels, &list));
}

} // namespace vetlis

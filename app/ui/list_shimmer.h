// The skeleton bar widths of the loading list: drawn from a generator seeded with 42 on every
// build, so that every build shows the same rows.
#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace norvind::app {

class ListShimmerWidths : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // One {upper, lower} map per row, first to last: upper 100 + [0, 79], lower 60 + [0, 49].
    Q_INVOKABLE QVariantList widths(int rows) const;
};

} // namespace norvind::app

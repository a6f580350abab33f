// The skeleton rows draw the same bar widths on every build, within their ranges.
#include "ui/list_shimmer.h"

#include <QTest>
#include <QVariantMap>

using norvind::app::ListShimmerWidths;

class ListShimmerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sameWidthsOnEveryBuild()
    {
        ListShimmerWidths w;
        const QVariantList first = w.widths(12);
        QCOMPARE(first.size(), 12);
        // A second call with the same count compares equal to the first, so the widths are fixed
        // and not drawn anew on each call.
        QCOMPARE(w.widths(12), first);
        bool differ = false;
        for (const QVariant &row : first) {
            const int upper = row.toMap().value(QStringLiteral("upper")).toInt();
            const int lower = row.toMap().value(QStringLiteral("lower")).toInt();
            // Both bounds are inclusive: upper falls in 100..179 and lower in 60..109.
            QVERIFY(upper >= 100 && upper <= 179);
            QVERIFY(lower >= 60 && lower <= 109);
            differ |= row != first.front();
        }
        // At least one row must differ from the first, so constant widths fail the test.
        QVERIFY(differ);
    }
};

QTEST_GUILESS_MAIN(ListShimmerTest)
#include "list_shimmer_test.moc"

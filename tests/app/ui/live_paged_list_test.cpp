// The live paged list over the embedded document store: pages of 20 and 12, the last shown entry
// asking for the next page, live insertions and removals in place, an unreadable document, a
// refused query, and its view's loading row.
#include "support/interface_texts.h"
#include "support/repository_test_setup.h"
#include "support/view_scene.h"
#include "ui/live_paged_list.h"

#include <firebase/store_hooks.h>

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace norvind;
using app::LivePagedList;
using testing::wait;

namespace {

QVariantMap readTitle(const firebase::DocumentSnapshot &doc)
{
    const QVariant title = doc.get(QStringLiteral("title"));
    if (title.metaType().id() != QMetaType::QString)
        throw std::runtime_error("title");
    return { { QStringLiteral("title"), title } };
}

const QDateTime kStart = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);

} // namespace

class LivePagedListTest : public QObject {
    Q_OBJECT

    firebase::FirebaseFirestore store() { return testing::embeddedStore().admin(); }

    // `count` documents titled "t0".. with dates a minute apart, newest last.
    firebase::CollectionReference fill(const QString &name, int count)
    {
        const auto collection = store().collection(name);
        for (int i = 0; i < count; ++i)
            wait(collection.doc(QStringLiteral("d%1").arg(i, 3, 10, QLatin1Char('0')))
                     .set({ { "title", QStringLiteral("t%1").arg(i) }, { "date", kStart.addSecs(60 * i) } }));
        return collection;
    }

private Q_SLOTS:
    void initTestCase()
    {
        firebase::setAccessRule(testing::embeddedStore(),
            [](const firebase::AccessRequest &r) { return !r.path.startsWith(QLatin1String("secret")); });
    }
    void cleanupTestCase() { testing::releaseStore(); }

    void pages_data()
    {
        QTest::addColumn<int>("pageSize");
        QTest::newRow("20 a page") << 20;
        QTest::newRow("12 a page") << 12;
    }
    void pages()
    {
        QFETCH(int, pageSize);
        const QString name = QStringLiteral("pages%1").arg(pageSize);
        const auto collection = fill(name, pageSize + 3);
        LivePagedList list(pageSize, readTitle);
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(list.status(), LivePagedList::Status::Loading);
        list.setQuery(collection.orderBy(QStringLiteral("date"), true));
        QCOMPARE(list.limit(), pageSize + 1);
        QTRY_COMPARE(list.status(), LivePagedList::Status::Ready);
        QCOMPARE(list.rowCount(), pageSize);
        QVERIFY(list.hasMore());
        // Newest first.
        QCOMPARE(list.data(list.index(0), LivePagedList::EntryRole).toMap().value("title"),
            QStringLiteral("t%1").arg(pageSize + 2));

        // An entry before the last asks for nothing; the last one asks for the next page, once.
        list.entryBuilt(pageSize - 2);
        QCOMPARE(list.limit(), pageSize + 1);
        list.entryBuilt(pageSize - 1);
        list.entryBuilt(pageSize - 1);
        QCOMPARE(list.limit(), 2 * pageSize + 1);
        QTRY_COMPARE(list.rowCount(), pageSize + 3);
        QVERIFY(!list.hasMore());
        QCOMPARE(list.documentId(pageSize + 2), QStringLiteral("d000"));
        // At the end of the data the last entry asks for nothing more.
        list.entryBuilt(pageSize + 2);
        QCOMPARE(list.limit(), 2 * pageSize + 1);
    }

    void liveInsertAndRemoval()
    {
        const auto collection = fill(QStringLiteral("live"), 3);
        LivePagedList list(20, readTitle);
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.setQuery(collection.orderBy(QStringLiteral("date"), true));
        QTRY_COMPARE(list.rowCount(), 3);
        QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&list, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(&list, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changes(&list, &QAbstractItemModel::dataChanged);

        // A newer document joins at the top, an older one at its place by date.
        wait(collection.doc(QStringLiteral("new"))
                 .set({ { "title", "newest" }, { "date", kStart.addDays(1) } }));
        QTRY_COMPARE(list.rowCount(), 4);
        QCOMPARE(list.documentId(0), QStringLiteral("new"));
        wait(collection.doc(QStringLiteral("mid"))
                 .set({ { "title", "middle" }, { "date", kStart.addSecs(90) } }));
        QTRY_COMPARE(list.rowCount(), 5);
        QCOMPARE(list.documentId(2), QStringLiteral("mid"));

        wait(collection.doc(QStringLiteral("d001")).remove());
        QTRY_COMPARE(list.rowCount(), 4);
        QCOMPARE(list.documentId(2), QStringLiteral("mid"));

        wait(collection.doc(QStringLiteral("d002")).update({ { "title", "changed" } }));
        QTRY_COMPARE(list.data(list.index(1), LivePagedList::EntryRole).toMap().value("title").toString(),
            QStringLiteral("changed"));

        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserts.count(), 2);
        QCOMPARE(removals.count(), 1);
        QVERIFY(changes.count() >= 1);
    }

    void unreadableDocumentKeepsTheOthers()
    {
        const auto collection = fill(QStringLiteral("unreadable"), 2);
        wait(collection.doc(QStringLiteral("bad")).set({ { "title", 42 }, { "date", kStart.addDays(1) } }));
        LivePagedList list(20, readTitle);
        list.setQuery(collection.orderBy(QStringLiteral("date"), true));
        QTRY_COMPARE(list.status(), LivePagedList::Status::Ready);
        QCOMPARE(list.rowCount(), 3);
        QCOMPARE(list.data(list.index(0), LivePagedList::ReadableRole).toBool(), false);
        QCOMPARE(list.data(list.index(0), LivePagedList::DocumentIdRole).toString(), QStringLiteral("bad"));
        QVERIFY(list.data(list.index(0), LivePagedList::EntryRole).toMap().isEmpty());
        QCOMPARE(list.data(list.index(1), LivePagedList::ReadableRole).toBool(), true);
    }

    void refusedQueryFails()
    {
        LivePagedList list(20, readTitle);
        list.setQuery(testing::embeddedStore().collection(QStringLiteral("secret")));
        QTRY_COMPARE(list.status(), LivePagedList::Status::Failed);
        QVERIFY(!list.errorText().isEmpty());
        QCOMPARE(list.rowCount(), 0);
    }

    // The view closes the list with its loading row while more exist and drops it with the last
    // page; building the row logs nothing.
    void viewLoadingRow()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Component is not ready")));
        const auto texts = testing::englishInterfaceTexts();
        const auto collection = fill(QStringLiteral("view"), 13);
        LivePagedList list(10, readTitle);
        list.setQuery(collection.orderBy(QStringLiteral("date"), true));

        QQmlEngine engine;
        QQuickWindow window;
        // Rows taller than the view, so the last one of the first page is not built at once.
        const auto root = testing::showScene(engine, window,
            "import QtQuick\nimport Norvind.Ui\n"
            "LivePagedListView { width: 300; height: 200; delegate: Item {\n"
            "  required property var entry; required property string documentId\n"
            "  required property bool readable; required property int index\n"
            "  width: 300; height: 100 } }",
            QSize(300, 200), { { QStringLiteral("model"), QVariant::fromValue(&list) } });
        QVERIFY(root);

        auto *view = root->findChild<QQuickItem *>(QStringLiteral("livePagedList"));
        QVERIFY(view);
        QTRY_COMPARE(view->property("count").toInt(), 10);
        QVERIFY(list.hasMore());
        auto footer = [view] { return view->property("footerItem").value<QQuickItem *>(); };
        QTRY_VERIFY(footer());
        QCOMPARE(footer()->height(), 56.);

        // The end of the list builds its last entry: the rest arrives and the loading row goes.
        QMetaObject::invokeMethod(view, "positionViewAtEnd");
        QTRY_COMPARE(view->property("count").toInt(), 13);
        QVERIFY(!list.hasMore());
        QTRY_COMPARE(footer()->height(), 0.);
    }
};

QTEST_MAIN(LivePagedListTest)
#include "live_paged_list_test.moc"

// The tab shell offscreen: the rail's four destinations and labels, selection through the app-wide
// holder, the forum badge that follows the flag and hides on the selected forum icon, and pages made
// anew at each selection.
#include "support/shell_qml.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace norvind;
using testing::findNamed;

// The data a probe page reads when it is made.
class ProbeData : public QObject {
    Q_OBJECT
public:
    QString value = QStringLiteral("first");
    int reads = 0;
    Q_INVOKABLE QString read()
    {
        ++reads;
        return value;
    }
};

class TabScreenTest : public QObject {
    Q_OBJECT
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QObject> screen;
    app::TabBlocBridge *tab = nullptr;

    QObject *badge()
    {
        auto *dest = findNamed(screen.get(), "destination1");
        return dest ? findNamed(dest, "forumBadge") : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        testing::registerShellQml(&engine);
        tab = app::Providers::instance().lookup<app::TabBlocBridge>("TabBloc");
        screen = testing::showPage(engine, window,
            QStringLiteral("qrc:/qt-project.org/imports/Norvind/BottomNavigation/TabScreen.qml"), {},
            QSize(1000, 700));
        QVERIFY(screen);
    }

    void labels()
    {
        QStringList labels;
        for (const QVariant &d : screen->property("destinations").toList())
            labels << d.toMap().value("label").toString();
        QCOMPARE(labels,
            (QStringList {
                "Home", toolkit::tr("forum"), toolkit::tr("favorites"), toolkit::tr("settings") }));
        QCOMPARE(labels[1], QString("Forum"));
    }

    void selectionFollowsTheHolder()
    {
        QCOMPARE(tab->index(), 0);
        auto *favourites = findNamed(screen.get(), "destination2");
        QVERIFY(favourites);
        QMetaObject::invokeMethod(favourites, "clicked");
        QCOMPARE(tab->index(), 2);
        QVERIFY(favourites->property("selected").toBool());
        QVERIFY(!findNamed(screen.get(), "destination0")->property("selected").toBool());
        tab->setTab(0);
    }

    // A real click on a destination's centre selects that destination, in any order.
    void aClickReachesTheDestinationUnderIt()
    {
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int i : { 2, 1, 3, 0 }) {
            testing::clickItem(window,
                qobject_cast<QQuickItem *>(findNamed(screen.get(), QStringLiteral("destination%1").arg(i))));
            QTRY_COMPARE(tab->index(), i);
        }
    }

    void forumBadge()
    {
        QVERIFY(badge());
        app::Globals::instance().setShowBadge(false);
        QVERIFY(!badge()->property("visible").toBool());
        app::Globals::instance().setShowBadge(true);
        QVERIFY(badge()->property("visible").toBool());
        // Cleared by the forum screen when it opens, not by the choice of the destination.
        tab->setTab(1);
        QVERIFY(!badge()->property("visible").toBool());
        QVERIFY(!app::Globals::instance().showBadge());
        tab->setTab(3);
        QVERIFY(!badge()->property("visible").toBool());
        app::Globals::instance().setShowBadge(true);
        QVERIFY(badge()->property("visible").toBool());
        app::Globals::instance().setShowBadge(false);
        QVERIFY(!badge()->property("visible").toBool());
        tab->setTab(0);
    }

    void reselectedPageReadsItsDataAgain()
    {
        QTemporaryDir dir;
        QFile probe(dir.filePath("ProbePage.qml"));
        QVERIFY(probe.open(QIODevice::WriteOnly));
        probe.write("import QtQuick\nText { objectName: \"probePage\"; text: probeData.read() }\n");
        probe.close();
        ProbeData data;
        QQmlContext context(engine.rootContext());
        context.setContextProperty("probeData", &data);
        const QUrl page = QUrl::fromLocalFile(probe.fileName());

        QQmlComponent c(&engine, QUrl("qrc:/qt-project.org/imports/Norvind/BottomNavigation/TabScreen.qml"));
        std::unique_ptr<QObject> shell(c.createWithInitialProperties(
            { { "pageSources", QVariantList { page, page, QUrl(), page } } }, &context));
        QVERIFY2(shell, qPrintable(c.errorString()));
        qobject_cast<QQuickItem *>(shell.get())->setParentItem(window.contentItem());
        QPointer<QQuickItem> first = shell->property("currentPage").value<QQuickItem *>();
        QVERIFY(first);
        QCOMPARE(first->property("text").toString(), QString("first"));

        data.value = "second";
        tab->setTab(3);
        QPointer<QQuickItem> settings = shell->property("currentPage").value<QQuickItem *>();
        QVERIFY(settings && settings != first);
        QCOMPARE(settings->property("text").toString(), QString("second"));
        // The old page fades out beside the new one, then goes.
        QVERIFY(first);
        QTRY_VERIFY(!first);
        QCOMPARE(settings->opacity(), 1.0);

        // Back to the first destination: a new page that reads the data again.
        data.value = "third";
        tab->setTab(0);
        QPointer<QQuickItem> again = shell->property("currentPage").value<QQuickItem *>();
        QVERIFY(again && again != settings);
        QCOMPARE(again->property("text").toString(), QString("third"));
        QCOMPARE(data.reads, 3);
        QTRY_VERIFY(!settings);

        // The same destination again makes nothing new.
        tab->setTab(0);
        QCOMPARE(shell->property("currentPage").value<QQuickItem *>(), again.data());
        QCOMPARE(data.reads, 3);

        // A destination without a screen shows an empty page.
        tab->setTab(2);
        QVERIFY(shell->property("currentPage").value<QQuickItem *>());
        QCOMPARE(data.reads, 3);
        tab->setTab(0);
    }
};

QTEST_MAIN(TabScreenTest)
#include "tab_screen_test.moc"

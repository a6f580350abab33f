// The tab shell offscreen: the rail's four destinations and labels, selection through the app-wide
// holder, and the forum badge that follows the flag and hides on the selected forum icon.
#include "../authentication/shell_qml.h"

#include <QQmlComponent>
#include <QQuickWindow>
#include <QTest>

using namespace norvind;
using testing::findNamed;

class TabScreenTest : public QObject {
    Q_OBJECT
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> screen;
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
        window.resize(1000, 700);
        QQmlComponent c(&engine, QUrl("qrc:/qt-project.org/imports/Norvind/BottomNavigation/TabScreen.qml"));
        screen.reset(qobject_cast<QQuickItem *>(c.create()));
        QVERIFY2(screen, qPrintable(c.errorString()));
        screen->setParentItem(window.contentItem());
        screen->setSize(QSizeF(1000, 700));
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

    void forumBadge()
    {
        QVERIFY(badge());
        app::Globals::instance().setShowBadge(false);
        QVERIFY(!badge()->property("visible").toBool());
        app::Globals::instance().setShowBadge(true);
        QVERIFY(badge()->property("visible").toBool());
        tab->setTab(1);
        QVERIFY(!badge()->property("visible").toBool());
        tab->setTab(3);
        QVERIFY(badge()->property("visible").toBool());
        // Cleared by the forum screen, not by the choice of the destination.
        app::Globals::instance().setShowBadge(false);
        QVERIFY(!badge()->property("visible").toBool());
        tab->setTab(0);
    }
};

QTEST_MAIN(TabScreenTest)
#include "tab_screen_test.moc"

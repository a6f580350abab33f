// The tab shell's state holder: first state, selection, an equal selection, indexes out of range,
// and the app-wide instance that outlives a sign-out.
#include "base/providers.h"
#include "bottom_navigation/bloc/tab/tab_bloc.h"

#include <QSignalSpy>
#include <QTest>

using namespace norvind;

class TabBlocTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsAtHome()
    {
        app::TabBloc bloc;
        QCOMPARE(bloc.state().index, 0);
        QCOMPARE(bloc.state().page, app::pages().value(0));
        QCOMPARE(app::pages().size(), 4);
    }

    void selects_data()
    {
        QTest::addColumn<QList<int>>("sent");
        QTest::addColumn<QList<int>>("emitted");
        QTest::newRow("favourites") << QList<int> { 2 } << QList<int> { 2 };
        QTest::newRow("each once") << QList<int> { 1, 2, 3, 0 } << QList<int> { 1, 2, 3, 0 };
        QTest::newRow("same again changes nothing") << QList<int> { 3, 3 } << QList<int> { 3 };
        QTest::newRow("home while home") << QList<int> { 0 } << QList<int> {};
        QTest::newRow("out of range ignored") << QList<int> { 4, -1, 1 } << QList<int> { 1 };
    }
    void selects()
    {
        QFETCH(QList<int>, sent);
        QFETCH(QList<int>, emitted);
        app::TabBloc bloc;
        QList<int> seen;
        auto sub = bloc.listen([&](const app::TabState &s) {
            seen << s.index;
            QCOMPARE(s.page, app::pages().value(s.index));
        });
        for (int i : sent)
            bloc.add(app::SetTab { i });
        QCOMPARE(seen, emitted);
    }

    void bridgeFollowsTheHolder()
    {
        app::TabBlocBridge bridge;
        QSignalSpy changed(&bridge, &app::TabBlocBridge::changed);
        bridge.setTab(2);
        QCOMPARE(bridge.index(), 2);
        QCOMPARE(changed.count(), 1);
        bridge.setTab(2);
        QCOMPARE(changed.count(), 1);
    }

    void appWideInstanceKeepsTheSelection()
    {
        auto &providers = app::Providers::instance();
        app::installProviders(providers);
        const QStringList names = providers.names();
        QVERIFY(names.contains("TabBloc"));
        QCOMPARE(names.indexOf("TabBloc"), names.indexOf("ThemeCubit") + 1);
        auto *tab = providers.lookup<app::TabBlocBridge>("TabBloc");
        QVERIFY(tab);
        tab->setTab(2);
        // A later lookup (the frame after a new sign-in) finds the same holder on Favourites.
        QCOMPARE(providers.lookup<app::TabBlocBridge>("TabBloc"), tab);
        QCOMPARE(providers.lookup<app::TabBlocBridge>("TabBloc")->index(), 2);
    }
};

QTEST_MAIN(TabBlocTest)
#include "tab_bloc_test.moc"

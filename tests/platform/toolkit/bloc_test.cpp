// State holders: equal states are not emitted, handlers start at once and may overlap, and an
// error in one handler ends only that handler.
#include <toolkit/bloc.h>

#include <QTest>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

using namespace norvind::toolkit;

namespace {

struct Start {
    int id;
    int delayMs;
};
struct Fail { };
using Event = std::variant<Start, Fail>;

struct State {
    QList<int> done;
    bool operator==(const State &) const = default;
};

class TestBloc : public Bloc<Event, State> {
public:
    TestBloc()
        : Bloc(State {})
    {
        on<Start>([this](const Start &s) -> QCoro::Task<> {
            started << s.id;
            QTimer t;
            t.setSingleShot(true);
            t.start(s.delayMs);
            co_await t;
            State next = state();
            next.done << s.id;
            emit(next);
        });
        on<Fail>([](const Fail &) -> QCoro::Task<> {
            throw std::runtime_error("boom");
            co_return;
        });
    }
    QList<int> started;
};

} // namespace

class BlocTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void equalStateIsNotEmitted()
    {
        Cubit<int> c(1);
        QList<int> seen;
        auto sub = c.listen([&](const int &s) { seen << s; });
        c.emit(1);
        c.emit(2);
        c.emit(2);
        c.emit(3);
        QCOMPARE(seen, (QList<int> { 2, 3 }));
        QCOMPARE(c.state(), 3);
    }

    void listenerMayDestroyTheHolder()
    {
        auto c = std::make_unique<Cubit<int>>(0);
        int later = 0;
        auto first = c->listen([&](const int &) { c.reset(); });
        auto second = c->listen([&](const int &) { ++later; });
        c->emit(1);
        QVERIFY(!c);
        QCOMPARE(later, 0);
    }

    void cancelledListenerHearsNothing()
    {
        Cubit<int> c(0);
        int calls = 0;
        auto sub = c.listen([&](const int &) { ++calls; });
        c.emit(1);
        sub.cancel();
        c.emit(2);
        QCOMPARE(calls, 1);
    }

    void handlersStartAtOnceAndOverlap()
    {
        TestBloc b;
        b.add(Start { 1, 120 });
        b.add(Start { 2, 10 });
        // Both started before either finished.
        QCOMPARE(b.started, (QList<int> { 1, 2 }));
        QTRY_COMPARE(b.state().done, (QList<int> { 2, 1 }));
    }

    void failingHandlerEndsOnlyItself()
    {
        TestBloc b;
        b.add(Fail {});
        b.add(Start { 7, 1 });
        QTRY_COMPARE(b.state().done, (QList<int> { 7 }));
    }

    void closedHolderIgnoresEvents()
    {
        TestBloc b;
        b.close();
        b.add(Start { 1, 1 });
        QVERIFY(b.started.isEmpty());
    }
};

QTEST_GUILESS_MAIN(BlocTest)
#include "bloc_test.moc"

// Persisted state store and the snack-bar host.
#include <toolkit/persisted_state.h>
#include <toolkit/snack_bar_host.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace norvind::toolkit;

namespace {
class CounterCubit : public PersistedCubit<int> {
public:
    CounterCubit()
        : PersistedCubit(0, QStringLiteral("CounterCubit"))
    {
        hydrate();
    }

protected:
    std::optional<int> fromJson(const QJsonObject &j) const override
    {
        if (!j.value("n").isDouble())
            return std::nullopt;
        return j.value("n").toInt();
    }
    std::optional<QJsonObject> toJson(const int &s) const override { return QJsonObject { { "n", s } }; }
};
} // namespace

class StateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void persistedStateSurvivesReopen()
    {
        QTemporaryDir dir;
        {
            auto store = PersistedStateStore::open(dir.path());
            PersistedStateStore::setInstance(store.get());
            CounterCubit c;
            QCOMPARE(c.state(), 0);
            c.emit(5);
        }
        auto store = PersistedStateStore::open(dir.path());
        PersistedStateStore::setInstance(store.get());
        CounterCubit c;
        QCOMPARE(c.state(), 5);
        PersistedStateStore::setInstance(nullptr);
    }

    void damagedFileStartsAfresh()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath("norvind_state.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{not json");
        f.close();
        auto store = PersistedStateStore::open(dir.path());
        QVERIFY(store->read("x").isUndefined());
        QVERIFY(store->write("x", 1));
        QCOMPARE(PersistedStateStore::open(dir.path())->read("x").toInt(), 1);
    }

    // Each damaged file is kept beside the store under its own name before the store starts afresh;
    // a later damaged file never replaces an earlier kept copy.
    void damagedFilesAreKeptAside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("norvind_state.json");
        QList<QByteArray> damaged { "{not json", "[1, 2]", "" };
        for (const QByteArray &content : damaged) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
            f.close();
            QTest::ignoreMessage(QtWarningMsg,
                QRegularExpression(
                    "^The persisted state in .* is unreadable; starting afresh, the damaged "
                    "file kept as .*/norvind_state\\.json\\.damaged-\\d{8}T\\d{6}Z(-\\d+)?\\.$"));
            auto store = PersistedStateStore::open(dir.path());
            QVERIFY(store->read("x").isUndefined());
            QVERIFY(store->write("x", 1));
        }
        QList<QByteArray> kept;
        for (const QFileInfo &copy : QDir(dir.path()).entryInfoList({ "norvind_state.json.damaged-*" })) {
            QFile f(copy.filePath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            kept << f.readAll();
        }
        std::sort(kept.begin(), kept.end());
        std::sort(damaged.begin(), damaged.end());
        QCOMPARE(kept, damaged);
        QCOMPARE(PersistedStateStore::open(dir.path())->read("x").toInt(), 1);
    }

    void snackBarNeedsAMountedHost()
    {
        SnackBarHost host;
        QVERIFY(!host.show("hidden", SnackBarHost::Kind::Info));
        QVERIFY(!host.visible());
    }

    void newSnackBarReplacesTheShownOne()
    {
        SnackBarHost host;
        host.setMounted(true);
        QVERIFY(host.show("first", SnackBarHost::Kind::Error, 200));
        QVERIFY(host.show("second", SnackBarHost::Kind::Success, 60000));
        QCOMPARE(host.message(), QStringLiteral("second"));
        QCOMPARE(host.kind(), SnackBarHost::Kind::Success);
        // The second one keeps its whole duration, not what was left of the first one's.
        QVERIFY(host.remainingMs() > 30000);
        QVERIFY(host.visible());
        // And a bar ends on its own after its duration.
        QVERIFY(host.show("third", SnackBarHost::Kind::Info, 50));
        QTRY_VERIFY(!host.visible());
    }

    void unmountingHidesTheSnackBar()
    {
        SnackBarHost host;
        host.setMounted(true);
        host.show("x", SnackBarHost::Kind::Info);
        host.setMounted(false);
        QVERIFY(!host.visible());
    }
};

QTEST_GUILESS_MAIN(StateTest)
#include "state_test.moc"

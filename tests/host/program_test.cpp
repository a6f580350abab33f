// The built program end to end: a copy of Norvind beside a "data" folder holding the test
// application (or nothing), run with arguments; its exit code, standard error and what the
// application saw.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class ProgramTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void run_data()
    {
        QTest::addColumn<bool>("withApp");
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("errorLine");
        QTest::newRow("closed by the user")
            << true << QByteArray("close") << QStringList { QStringLiteral("Салам"), QStringLiteral("--x") }
            << 0 << true << QString();
        QTest::newRow("no arguments")
            << true << QByteArray("close") << QStringList {} << 0 << true << QString();
        QTest::newRow("no app library")
            << false << QByteArray("close") << QStringList {} << 1 << false << QString();
        QTest::newRow("start-up fails at once")
            << true << QByteArray("fail-now") << QStringList {} << 1 << false
            << QStringLiteral("Start-up failed at the test step: it fails at once");
        QTest::newRow("start-up fails later")
            << true << QByteArray("fail-later") << QStringList {} << 1 << false
            << QStringLiteral("Start-up failed at the test step: it fails later");
    }

    void run()
    {
        QFETCH(bool, withApp);
        QFETCH(QByteArray, mode);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(bool, shown);
        QFETCH(QString, errorLine);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = dir.filePath(QStringLiteral("Norvind"));
        QVERIFY(QFile::copy(QStringLiteral(NORVIND_PROGRAM), program));
        QVERIFY(QFile::link(QStringLiteral(NORVIND_LIB_DIR), dir.filePath(QStringLiteral("lib"))));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("data")));
        if (withApp)
            QVERIFY(
                QFile::copy(QStringLiteral(NORVIND_TEST_APP), dir.filePath(QStringLiteral("data/app.so"))));

        QProcess process;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NORVIND_TEST_APP_MODE"), QString::fromLatin1(mode));
        process.setProcessEnvironment(env);
        // Started from another folder: "data" is found beside the program.
        process.setWorkingDirectory(QDir::tempPath());
        process.start(program, arguments);
        QVERIFY(process.waitForFinished(50000));
        const QByteArray out = process.readAllStandardOutput();
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        QCOMPARE(out.contains("SHOWN"), shown);
        if (!errorLine.isEmpty())
            QVERIFY2(err.contains(errorLine + QLatin1Char('\n')), qPrintable(err));
        if (withApp) {
            QByteArray expected = "ARGC " + QByteArray::number(arguments.size()) + '\n';
            for (const QString &a : arguments)
                expected += "ARG " + a.toUtf8().toHex() + '\n';
            QVERIFY2(out.startsWith(expected), out.constData());
        }
    }
};

QTEST_GUILESS_MAIN(ProgramTest)
#include "program_test.moc"

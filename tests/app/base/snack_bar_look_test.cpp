// The look of each snack-bar kind in the themes: the accent colour, the background opacity and an
// icon of its own that draws.
#include "base/snack_bar_look.h"

#include <QFile>
#include <QSvgRenderer>
#include <QTest>

using namespace norvind::app;

class SnackBarLookTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lookByKindAndTheme_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("theme");
        QTest::addColumn<QColor>("accent");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<QString>("icon");
        const QString error = QStringLiteral("assets/images/snack_bar/error.svg");
        const QString success = QStringLiteral("assets/images/snack_bar/success.svg");
        const QString info = QStringLiteral("assets/images/snack_bar/info.svg");
        QTest::newRow("error, Dark") << "error" << 0 << QColor::fromRgba(0xFFD0524A) << 0.12 << error;
        QTest::newRow("error, Light") << "error" << 1 << QColor::fromRgba(0xFFE5534B) << 0.12 << error;
        QTest::newRow("success, Dark") << "success" << 0 << QColor::fromRgba(0xFF1E7169) << 0.12 << success;
        QTest::newRow("success, YellowDark")
            << "success" << 3 << QColor::fromRgba(0xFFB93449) << 0.12 << success;
        QTest::newRow("info, Dark") << "info" << 0 << QColor::fromRgba(0xFFF2FBF9) << 0.08 << info;
        QTest::newRow("info, Light") << "info" << 1 << QColor::fromRgba(0xFF1A1A2E) << 0.08 << info;
        QTest::newRow("info, HighDark") << "info" << 2 << QColor::fromRgba(0xFFF3F5FB) << 0.08 << info;
        QTest::newRow("info, YellowDark") << "info" << 3 << QColor(Qt::white) << 0.08 << info;
    }
    void lookByKindAndTheme()
    {
        QFETCH(QString, kind);
        QFETCH(int, theme);
        QFETCH(QColor, accent);
        QFETCH(double, opacity);
        QFETCH(QString, icon);
        const SnackBarLook look = snackBarLook(kind, kAppThemeData().at(AppTheme(theme)));
        QCOMPARE(look.accent, accent);
        QCOMPARE(look.backgroundOpacity, opacity);
        QCOMPARE(look.icon, icon);

        // The view's form carries the same values.
        const QVariantMap map = SnackBarStyle().look(kind, theme);
        QCOMPARE(map.value(QStringLiteral("accent")).value<QColor>(), accent);
        QCOMPARE(map.value(QStringLiteral("icon")).toString(), icon);
    }

    void eachKindHasItsOwnDrawableIcon()
    {
        const QString root = qEnvironmentVariable("NORVIND_SOURCE_DIR") + QLatin1Char('/');
        QList<QByteArray> drawings;
        for (const char *kind : { "error", "success", "info" }) {
            QFile file(
                root + snackBarLook(QString::fromLatin1(kind), kAppThemeData().at(AppTheme::Dark)).icon);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
            const QByteArray svg = file.readAll();
            QVERIFY(QSvgRenderer(svg).isValid());
            QVERIFY2(!drawings.contains(svg), kind);
            drawings << svg;
        }
    }
};

QTEST_MAIN(SnackBarLookTest)
#include "snack_bar_look_test.moc"

// The look of each snack-bar kind in the themes: the accent colour, the background opacity and an
// icon of its own that draws.
#include "base/snack_bar_look.h"

#include <QFile>
#include <QMetaEnum>
#include <QSvgRenderer>
#include <QTest>

using namespace norvind::app;
using Kind = norvind::toolkit::SnackBarHost::Kind;

class SnackBarLookTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lookByKindAndTheme_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<AppTheme>("theme");
        QTest::addColumn<QColor>("accent");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<QString>("icon");
        const QString error = QStringLiteral("assets/images/snack_bar/error.svg");
        const QString success = QStringLiteral("assets/images/snack_bar/success.svg");
        const QString info = QStringLiteral("assets/images/snack_bar/info.svg");
        QTest::newRow("error, Dark") << Kind::Error << AppTheme::Dark << QColor::fromRgba(0xFFD0524A) << 0.12
                                     << error;
        QTest::newRow("error, Light")
            << Kind::Error << AppTheme::Light << QColor::fromRgba(0xFFE5534B) << 0.12 << error;
        QTest::newRow("success, Dark")
            << Kind::Success << AppTheme::Dark << QColor::fromRgba(0xFF1E7169) << 0.12 << success;
        QTest::newRow("success, YellowDark")
            << Kind::Success << AppTheme::YellowDark << QColor::fromRgba(0xFFB93449) << 0.12 << success;
        QTest::newRow("info, Dark") << Kind::Info << AppTheme::Dark << QColor::fromRgba(0xFFF2FBF9) << 0.08
                                    << info;
        QTest::newRow("info, Light") << Kind::Info << AppTheme::Light << QColor::fromRgba(0xFF1A1A2E) << 0.08
                                     << info;
        QTest::newRow("info, HighDark")
            << Kind::Info << AppTheme::HighDark << QColor::fromRgba(0xFFF3F5FB) << 0.08 << info;
        QTest::newRow("info, YellowDark")
            << Kind::Info << AppTheme::YellowDark << QColor(Qt::white) << 0.08 << info;
    }
    void lookByKindAndTheme()
    {
        QFETCH(Kind, kind);
        QFETCH(AppTheme, theme);
        QFETCH(QColor, accent);
        QFETCH(double, opacity);
        QFETCH(QString, icon);
        const SnackBarLook look = snackBarLook(kind, kAppThemeData().at(theme));
        QCOMPARE(look.accent, accent);
        QCOMPARE(look.backgroundOpacity, opacity);
        QCOMPARE(look.icon, icon);

        // The view's element carries the same values.
        SnackBarStyle style;
        style.setKind(kind);
        style.setTheme(theme);
        QCOMPARE(style.accent(), accent);
        QCOMPARE(style.backgroundOpacity(), opacity);
        QCOMPARE(style.icon(), icon);
    }

    void eachKindHasItsOwnDrawableIcon()
    {
        const QString root = qEnvironmentVariable("NORVIND_SOURCE_DIR") + QLatin1Char('/');
        QList<QByteArray> drawings;
        for (const Kind kind : { Kind::Error, Kind::Success, Kind::Info }) {
            QFile file(root + snackBarLook(kind, kAppThemeData().at(AppTheme::Dark)).icon);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
            const QByteArray svg = file.readAll();
            QVERIFY(QSvgRenderer(svg).isValid());
            QVERIFY2(!drawings.contains(svg), QMetaEnum::fromType<Kind>().valueToKey(int(kind)));
            drawings << svg;
        }
    }
};

QTEST_MAIN(SnackBarLookTest)
#include "snack_bar_look_test.moc"

// Text helpers, ages, snack bars through the host, and the launch helpers' refusals.
#include "utils/globals.h"
#include "utils/launch.h"
#include "utils/utils.h"

#include <plugins/launcher.h>
#include <support/wait_task.h>

#include <QTest>

using namespace norvind::app;

namespace {
// Runs a task to its end and returns the text of the error it raised ("" for none).
template <typename Fn> QString errorOf(Fn fn)
{
    // fn is called inside the try, so an exception thrown while the task is being built is caught
    // as well as one raised while waiting for it.
    try {
        norvind::testing::wait(fn());
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}
} // namespace

// Table-driven checks of the text and time helpers, plus the snack bar host and the URL launcher.
// The launcher's opener is swapped for a recorder, so nothing is really opened.
class UtilsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows show the cut-offs. Under 60 s gives "just now"; then whole minutes rounded down (59
    // min 59 s gives "59 min"), whole hours rounded down (23 h 59 min gives "23 h") and whole days
    // (25 h gives "1 d"). A time in the future also gives "just now".
    void formatTimeAgo_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("expected");
        QTest::newRow("59 s") << qint64(59) << "just now";
        QTest::newRow("61 s") << qint64(61) << "1 min";
        QTest::newRow("59 min") << qint64(59 * 60 + 59) << "59 min";
        QTest::newRow("23 h 59 min") << qint64(23 * 3600 + 59 * 60) << "23 h";
        QTest::newRow("25 h") << qint64(25 * 3600) << "1 d";
        QTest::newRow("3 days") << qint64(3 * 86400 + 5) << "3 d";
        QTest::newRow("future") << qint64(-3600) << "just now";
    }
    void formatTimeAgo()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, expected);
        const QDateTime now = QDateTime::currentDateTime();
        // Both times come from the same now, so the difference is exactly secondsAgo however long
        // the test takes.
        QCOMPARE(TimeUtils::formatTimeAgo(now.addSecs(-secondsAgo), now), expected);
    }

    void placePalotchk_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("one, small l, bar, capital I") << "1l|I"
                                                      << "ӀӀӀӀ";
        QTest::newRow("capital L stays") << "L"
                                         << "L";
        QTest::newRow("in a word") << "бlаьрг"
                                   << "бӀаьрг";
        QTest::newRow("empty") << ""
                               << "";
    }
    void placePalotchk()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(Utils::placePalotchkInString(in), out);
    }

    void removeHttps_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("https") << "https://a.org/x"
                               << "a.org/x";
        QTest::newRow("http unchanged") << "http://a.org"
                                        << "http://a.org";
        QTest::newRow("twice loses one") << "https://https://a"
                                         << "https://a";
        QTest::newRow("not a prefix") << "see https://a"
                                      << "see https://a";
    }
    void removeHttps()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(Utils::removeHttps(in), out);
    }

    // Each tag and each character reference is replaced by one space rather than removed.
    // "<b>x</b>" gives " x ", and "a</p>&amp;b" gives "a", two spaces, then "b". A lone "<" with
    // no closing ">" is kept.
    void stripHtml_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("tag") << "<b>x</b>"
                             << " x ";
        QTest::newRow("closing tag then reference") << "a</p>&amp;b"
                                                    << "a  b";
        QTest::newRow("plain") << "a < b"
                               << "a < b";
        QTest::newRow("empty") << ""
                               << "";
    }
    void stripHtml()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(Utils::stripHtmlIfNeeded(in), out);
    }

    // Unlike stripHtmlIfNeeded, this removes tags without leaving spaces. A reference escaped
    // twice, "&amp;amp;", is decoded all the way to "&".
    void parseHtml_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("tags removed") << "<p>Салам <b>хьуна</b></p>"
                                      << "Салам хьуна";
        QTest::newRow("double-escaped reference") << "a &amp;amp; b"
                                                  << "a & b";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("plain text") << "дош"
                                    << "дош";
    }
    void parseHtml()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(Utils::parseHtmlString(in), out);
    }

    // Messages reach the host only while it is mounted. Each new one replaces the one showing,
    // taking its text and kind: showError then showSuccess leaves "second" as a success.
    void snackBarsGoThroughTheMountedHost()
    {
        auto *host = Globals::instance().scaffoldMessengerKey();
        host->setMounted(false);
        Utils::showError("unseen");
        QVERIFY(!host->visible());
        host->setMounted(true);
        Utils::showError("first");
        Utils::showSuccess("second");
        QCOMPARE(host->message(), QStringLiteral("second"));
        QCOMPARE(host->kind(), norvind::toolkit::SnackBarHost::Kind::Success);
        // Just after showing, more than 2900 ms of display time remain.
        QVERIFY(host->remainingMs() > 2900);
        Utils::showInfo("third");
        QCOMPARE(host->kind(), norvind::toolkit::SnackBarHost::Kind::Info);
        // Unmounted again so later tests find the host as init in other tests leaves it.
        host->setMounted(false);
    }

    // Only http and https addresses reach the opener. Any other scheme, or none at all, is refused
    // with "Could not launch " followed by the address as given.
    void launchURLOpensOnlyWebAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("error");
        QTest::newRow("https") << "https://norvind.app/termsInt.html"
                               << "";
        QTest::newRow("http") << "http://example.org"
                              << "";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "Could not launch file:///etc/passwd";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "Could not launch javascript:alert(1)";
        QTest::newRow("no scheme") << "norvind.app"
                                   << "Could not launch norvind.app";
    }
    void launchURLOpensOnlyWebAddresses()
    {
        QFETCH(QString, url);
        QFETCH(QString, error);
        QList<QUrl> opened;
        // The recorder notes each URL and reports success, so a refusal can only come from
        // launchURL's own check.
        norvind::plugins::UrlLauncher::setOpener([&](const QUrl &u) {
            opened << u;
            return true;
        });
        QCOMPARE(errorOf([url] { return launchURL(url); }), error);
        // The opener is called once for an accepted address and never for a refused one.
        QCOMPARE(opened.size(), error.isEmpty() ? 1 : 0);
        // Clearing the opener drops the lambda that refers to the local list before that list goes
        // out of scope.
        norvind::plugins::UrlLauncher::setOpener({});
    }

    void launchFailuresAreReported()
    {
        // This opener reports failure. launchURL then raises "cannot launch url", a different text
        // from a refused scheme, while launchEmail names its mailto address in its error.
        norvind::plugins::UrlLauncher::setOpener([](const QUrl &) { return false; });
        QCOMPARE(
            errorOf([] { return launchURL("https://norvind.app"); }), QStringLiteral("cannot launch url"));
        QCOMPARE(errorOf([] { return launchEmail(); }),
            QStringLiteral("Could not launch mailto:support@norvind.app"));
        norvind::plugins::UrlLauncher::setOpener({});
    }
};

QTEST_MAIN(UtilsTest)
#include "utils_test.moc"

// The identity service's configuration: Google's keys and issuers by default, the local sign-in
// provider's when the sign-in is pointed at it; the audience is the OAuth client of ".env".
#include "authentication/identity_service.h"

#include <QTest>

class IdentityServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void config_data()
    {
        QTest::addColumn<QString>("origin"); // "" for none
        QTest::addColumn<QString>("jwks");
        QTest::addColumn<QStringList>("issuers");
        QTest::newRow("Google") << ""
                                << "https://www.googleapis.com/oauth2/v3/certs"
                                << QStringList { "https://accounts.google.com", "accounts.google.com" };
        QTest::newRow("local provider")
            << "http://127.0.0.1:47800/"
            << "http://127.0.0.1:47800/jwks" << QStringList { "http://127.0.0.1:47800" };
    }

    void config()
    {
        QFETCH(QString, origin);
        QFETCH(QString, jwks);
        QFETCH(QStringList, issuers);
        const auto c = norvind::app::identityServiceConfig("/data", "norvind-local", "norvind-desktop-dev",
            origin.isEmpty() ? std::nullopt : std::optional(origin));
        QCOMPARE(c.google.jwksUrl, QUrl(jwks));
        QCOMPARE(c.google.issuers, issuers);
        QCOMPARE(c.google.audience, QStringLiteral("norvind-desktop-dev"));
        QCOMPARE(c.dataFolder, QStringLiteral("/data"));
        QCOMPARE(c.projectId, QStringLiteral("norvind-local"));
    }
};

QTEST_GUILESS_MAIN(IdentityServiceTest)
#include "identity_service_test.moc"

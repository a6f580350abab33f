// Who may delete forum content, and whose content it is.
#include "records/forum/ownership.h"

#include <QTest>

using namespace norvind::app;

// Each row gives the admin flag, the signed-in email and the author's email, then the expected
// results of isSameAuthor and canDeleteContent.
class OwnershipTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void table_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("me");
        QTest::addColumn<QString>("author");
        QTest::addColumn<bool>("same");
        QTest::addColumn<bool>("deletes");
        QTest::newRow("author") << false << "amina@example.com"
                                << "amina@example.com" << true << true;
        // The backend compares addresses exactly and refuses the other case's deletion.
        QTest::newRow("author in other case") << false << "Amina@Example.com"
                                              << "amina@example.com" << false << false;
        QTest::newRow("someone else") << false << "amina@example.com"
                                      << "eve@example.com" << false << false;
        // An admin may delete someone else's content even though isSameAuthor is false.
        QTest::newRow("admin") << true << "boss@example.com"
                               << "eve@example.com" << false << true;
        // Two empty addresses do not count as the same author, so an empty signed-in email never
        // owns content that has no address.
        QTest::newRow("two empty addresses") << false << ""
                                             << "" << false << false;
        QTest::newRow("content without an address") << false << "amina@example.com"
                                                    << "" << false << false;
        QTest::newRow("signed out") << false << ""
                                    << "eve@example.com" << false << false;
        // The admin flag alone grants deletion, even when neither address is set.
        QTest::newRow("admin, two empty addresses") << true << ""
                                                    << "" << false << true;
    }
    void table()
    {
        QFETCH(bool, admin);
        QFETCH(QString, me);
        QFETCH(QString, author);
        QFETCH(bool, same);
        QFETCH(bool, deletes);
        QCOMPARE(isSameAuthor(me, author), same);
        QCOMPARE(canDeleteContent(admin, me, author), deletes);
    }
};

// Plain function checks, so no GUI is needed.
QTEST_GUILESS_MAIN(OwnershipTest)
#include "ownership_test.moc"

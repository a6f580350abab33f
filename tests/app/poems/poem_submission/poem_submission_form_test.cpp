// The submission form against the embedded document store and object storage: the document's fields
// with and without a recording, refused forms, the size limit at its boundary, unique recording names
// and the clean-up of a recording whose document was refused.
#include "poems/poem_submission/poem_submission_form.h"

#include "support/interface_texts.h"
#include "support/repository_test_setup.h"

#include <firebase/storage.h>
#include <firebase/store_hooks.h>

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <atomic>

using namespace norvind;
using app::PoemSubmissionForm;
using testing::SnackBars;
using testing::wait;
using Send = PoemSubmissionForm::SendState;

namespace {

// Read from the store's access checks, so it is atomic. init resets it to false before every test.
std::atomic<bool> refusePoems = false;

// Installed on the embedded store. While refusePoems is set, any request on a path starting with
// "poems/" is refused; every other request is allowed.
bool accessRule(const firebase::AccessRequest &r)
{
    return !(refusePoems && r.path.startsWith(QLatin1String("poems/")));
}

QList<firebase::DocumentSnapshot> poems()
{
    // Reads the whole poems collection and waits for the result. Tests use it both to check
    // written documents and, in init, to delete them.
    return wait(testing::embeddedStore().admin().collection(QStringLiteral("poems")).get()).docs();
}

QStringList recordings()
{
    // Lists the files in the embedded storage's poems folder. Tests compare it before and after a
    // send to count recordings that were uploaded or removed.
    const QString folder = firebase::FirebaseApp::instance()->dataFolder() + QStringLiteral("/storage/poems");
    return QDir(folder).entryList(QDir::Files);
}

} // namespace

class PoemSubmissionFormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<toolkit::Localization> texts_;
    QTemporaryDir files_;

    // Creates a file of the requested size in files_. Only its size matters to the form, and the
    // file lasts for the whole test object.
    QString recording(qint64 bytes, const QString &name = QStringLiteral("reading.mp3"))
    {
        QString path = files_.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.resize(bytes);
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        texts_ = testing::englishInterfaceTexts();
        // The rule is installed once for the whole case. Each test changes only refusePoems.
        firebase::setAccessRule(testing::embeddedStore(), accessRule);
    }
    void cleanupTestCase() { testing::releaseStore(); }
    void init()
    {
        refusePoems = false;
        // Every test sends as a signed-in user with an id and an email but no display name,
        // starting from an empty poems collection.
        app::session().signedInUser
            = app::SessionUser { QStringLiteral("uid-1"), QStringLiteral("amina@example.com"), {}, {} };
        for (const auto &doc : poems())
            wait(doc.reference().remove());
    }

    void withoutRecording()
    {
        SnackBars snacks;
        PoemSubmissionForm form;
        QSignalSpy finished(&form, &PoemSubmissionForm::finished);
        // A reader typed for a file that was removed again stays.
        form.chooseFile(QUrl::fromLocalFile(recording(10)));
        // The file is chosen and then cleared, so the document must still be written with
        // mediaLink present and null.
        form.clearFile();
        form.setFields(QStringLiteral("Дош"), QString(), QString(), QStringLiteral("one\ntwo\nthree"),
            QStringLiteral("Reader"));
        wait(form.sendTask());
        QCOMPARE(form.sendState(), Send::Success);
        const auto docs = poems();
        QCOMPARE(docs.size(), 1);
        const auto &d = docs.first();
        QVERIFY(d.contains("mediaLink") && d.get("mediaLink").isNull());
        QCOMPARE(d.get("reader").toString(), QStringLiteral("Reader"));
        QCOMPARE(d.get("title").toString(), QStringLiteral("Дош"));
        QCOMPARE(d.get("author").toString(), QString());
        QCOMPARE(d.get("socialLink").toString(), QString());
        QCOMPARE(d.get("isApproved").toBool(), false);
        QCOMPARE(d.get("publisherName").toString(), QString()); // a user without a display name
        // Line breaks in the content are stored as a backslash followed by n, not as newline
        // characters.
        QCOMPARE(d.get("poemContent").toString(), QStringLiteral("one\\ntwo\\nthree"));
        QCOMPARE(d.get("authorEmail").toString(), QStringLiteral("amina@example.com"));
        QVERIFY(d.contains("deviceToken") && d.get("deviceToken").isNull());
        QCOMPARE(d.get("likes").toLongLong(), 0);
        QVERIFY(d.contains("category") && d.get("category").isNull());
        QCOMPARE(d.get("date").metaType().id(), QMetaType::QDateTime);
        // finished arrives some time after the Success state. The success snack is checked only
        // once it has arrived.
        QVERIFY(finished.wait(4000));
        QCOMPARE(snacks.shown.last().first, QStringLiteral("success"));
    }

    void withRecording()
    {
        PoemSubmissionForm form;
        form.chooseFile(QUrl::fromLocalFile(recording(1000)));
        QCOMPARE(form.chosenFileName(), QStringLiteral("reading.mp3"));
        form.setFields(QStringLiteral("Дош"), QStringLiteral("Poet"), QStringLiteral("https://x.example"),
            QStringLiteral("text"), QString());
        wait(form.sendTask());
        QCOMPARE(form.sendState(), Send::Success);
        const auto d = poems().first();
        const QUrl link(d.get("mediaLink").toString());
        // In the embedded storage the download link is a local file URL, and that file's size
        // equals the 1000 bytes chosen.
        QVERIFY(link.isLocalFile());
        QCOMPARE(QFileInfo(link.toLocalFile()).size(), 1000);
        // An empty reader is stored as null, while an empty author or social link is stored as an
        // empty string, as withoutRecording shows.
        QVERIFY(d.contains("reader") && d.get("reader").isNull());
        QCOMPARE(d.get("socialLink").toString(), QStringLiteral("https://x.example"));
    }

    // Two sends with the same title, which includes a parent step, and two different files must
    // give two stored recordings and two distinct links. Neither upload may overwrite the other.
    void twoSubmissionsWithOneTitleKeepTwoRecordings()
    {
        const QStringList before = recordings();
        for (int i = 0; i < 2; ++i) {
            PoemSubmissionForm form;
            form.chooseFile(QUrl::fromLocalFile(recording(100 + i, QStringLiteral("r%1.mp3").arg(i))));
            form.setFields(
                QStringLiteral("../Same"), QString(), QString(), QStringLiteral("text"), QString());
            wait(form.sendTask());
            QCOMPARE(form.sendState(), Send::Success);
        }
        QCOMPARE(recordings().size(), before.size() + 2);
        const auto docs = poems();
        QCOMPARE(docs.size(), 2);
        QVERIFY(docs[0].get("mediaLink") != docs[1].get("mediaLink"));
    }

    void sizeLimit_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("accepted");
        // 10485760 is 10 × 1024 × 1024, which is accepted. 10485761 is refused, and no document is
        // written.
        QTest::newRow("exactly 10 MiB") << qint64(10485760) << true;
        QTest::newRow("one byte more") << qint64(10485761) << false;
    }

    void sizeLimit()
    {
        QFETCH(qint64, bytes);
        QFETCH(bool, accepted);
        SnackBars snacks;
        PoemSubmissionForm form;
        form.chooseFile(QUrl::fromLocalFile(recording(bytes)));
        form.setFields(QStringLiteral("Big"), QString(), QString(), QStringLiteral("text"), QString());
        wait(form.sendTask());
        QCOMPARE(poems().size(), accepted ? 1 : 0);
        if (!accepted) {
            QCOMPARE(snacks.shown, (QList<QPair<QString, QString>> { { "error", "10MB MAXIMUM" } }));
            // A refused size shows the error snack while the state stays Loading. It then returns
            // to Idle within the wait, and busy clears.
            QCOMPARE(form.sendState(), Send::Loading); // back to idle after 2 s, without an error look
            QVERIFY(QTest::qWaitFor([&] { return form.sendState() == Send::Idle; }, 4000));
            QVERIFY(!form.busy());
        }
    }

    void refusedForms_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("titleError");
        QTest::addColumn<bool>("contentError");
        QTest::newRow("empty title") << ""
                                     << "text" << true << false;
        QTest::newRow("empty text") << "Дош"
                                    << "" << false << true;
    }

    // Each empty required field sets its own error flag. The state goes to Error, returns to Idle
    // within 4 s, and nothing is written.
    void refusedForms()
    {
        QFETCH(QString, title);
        QFETCH(QString, content);
        QFETCH(bool, titleError);
        QFETCH(bool, contentError);
        PoemSubmissionForm form;
        form.setFields(title, QString(), QString(), content, QString());
        wait(form.sendTask());
        QCOMPARE(form.titleError(), titleError);
        QCOMPARE(form.contentError(), contentError);
        QCOMPARE(form.sendState(), Send::Error);
        QVERIFY(QTest::qWaitFor([&] { return form.sendState() == Send::Idle; }, 4000));
        QVERIFY(poems().isEmpty());
    }

    void unreadableFileResetsWithTheError()
    {
        SnackBars snacks;
        PoemSubmissionForm form;
        // The chosen path was never created. Sending gives Error, exactly one error snack, and
        // busy clears afterwards.
        form.chooseFile(QUrl::fromLocalFile(files_.filePath(QStringLiteral("gone.mp3"))));
        form.setFields(QStringLiteral("Дош"), QString(), QString(), QStringLiteral("text"), QString());
        wait(form.sendTask());
        QCOMPARE(form.sendState(), Send::Error);
        QCOMPARE(snacks.shown.size(), 1);
        QCOMPARE(snacks.shown.first().first, QStringLiteral("error"));
        QVERIFY(QTest::qWaitFor([&] { return !form.busy(); }, 4000));
    }

    void recordingOfARefusedDocumentIsDeleted()
    {
        // Documents are refused while uploads are allowed. The recording listing must end equal to
        // the one taken before, so an uploaded file was removed again.
        refusePoems = true;
        const QStringList before = recordings();
        PoemSubmissionForm form;
        form.chooseFile(QUrl::fromLocalFile(recording(50)));
        form.setFields(QStringLiteral("Дош"), QString(), QString(), QStringLiteral("text"), QString());
        wait(form.sendTask());
        QCOMPARE(form.sendState(), Send::Error);
        QCOMPARE(recordings(), before);
    }

    void titleHintWritesThePalochkaAsL()
    {
        // The hint ends with an asterisk and must not contain the character U+04CF.
        QVERIFY(PoemSubmissionForm::titleHint().endsWith(QLatin1Char('*')));
        QVERIFY(!PoemSubmissionForm::titleHint().contains(QChar(0x04CF)));
    }
};

QTEST_GUILESS_MAIN(PoemSubmissionFormTest)
#include "poem_submission_form_test.moc"

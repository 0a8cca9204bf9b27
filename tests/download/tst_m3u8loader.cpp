// The HLS loader against the demo service (whole lessons, concurrency, faults, resume)
// and against a tiny server for exact playlists and failures.
#include "api/ServiceSettings.h"
#include "download/M3u8Loader.h"
#include "download/StoreFolders.h"
#include "model/Courseware.h"
#include "support/DemoClient.h"
#include "support/DemoService.h"
#include "support/MiniHttpServer.h"
#include "support/TestAppState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray withoutPadding(QByteArray bytes)
{
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    return bytes;
}

QStringList segmentNames(const QByteArray &playlist)
{
    QStringList names;
    for (const QString &line : QString::fromUtf8(playlist).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char('#')))
            names << trimmed;
    }
    return names;
}

using Faults = QList<QPair<QString, QString>>;

QStringList partFiles(const QString &folder)
{
    return QDir(folder).entryList(QStringList() << QStringLiteral("*.part"),
                                  QDir::Files | QDir::Hidden);
}

// A loopback https server with a certificate made for these tests, trusted only by this
// process: each request is answered with the handler's whole response, then closed.
const char kTlsCertificate[] = "-----BEGIN CERTIFICATE-----\n"
                               "MIIBkDCCATagAwIBAgIUQoF0HLgWDjy94ZyfUThGwopw+p0wCgYIKoZIzj0EAwIw\n"
                               "FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIwODEzNTQyM1oYDzIxMjYxMTE0\n"
                               "MTM1NDIzWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO\n"
                               "PQMBBwNCAASrbmAWPtVg8mOPaW4q2eS5DO66gOl5qRT7HNwnSqZ0Zk5jaMed/sQm\n"
                               "FkwbNT15nAmnqQEnqpnWSHu+o/PXGnmdo2QwYjAdBgNVHQ4EFgQUm5XpuOCHVvRQ\n"
                               "eqrwmENBiHKAicYwHwYDVR0jBBgwFoAUm5XpuOCHVvRQeqrwmENBiHKAicYwDwYD\n"
                               "VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC\n"
                               "IClzaxuJL1rrttOcwyNpIwMT/m2IDz4Jxu6xhQJhvTjkAiEA+xiGiTFGohWtBbwd\n"
                               "ar4/LtYVtHDosvh0t3BQTLKjof0=\n"
                               "-----END CERTIFICATE-----\n";
const char kTlsKey[] = "-----BEGIN PRIVATE KEY-----\n"
                       "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgHdVWbtVp/+N0MjHZ\n"
                       "dUAzPw/+Co8E4n8wGVo8utoN/sGhRANCAASrbmAWPtVg8mOPaW4q2eS5DO66gOl5\n"
                       "qRT7HNwnSqZ0Zk5jaMed/sQmFkwbNT15nAmnqQEnqpnWSHu+o/PXGnmd\n"
                       "-----END PRIVATE KEY-----\n";

class TlsServer : public QTcpServer
{
public:
    explicit TlsServer(std::function<QByteArray(const QByteArray &target)> handler)
        : m_handler(std::move(handler))
    {
        listen(QHostAddress::LocalHost);
    }
    QString url(const char *target) const
    {
        return QStringLiteral("https://127.0.0.1:%1").arg(serverPort()) + QLatin1String(target);
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(QSslCertificate(kTlsCertificate));
        socket->setPrivateKey(QSslKey(kTlsKey, QSsl::Ec));
        connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
            const QByteArray head = socket->property("head").toByteArray() + socket->readAll();
            socket->setProperty("head", head);
            if (!head.contains("\r\n\r\n"))
                return;
            socket->write(m_handler(head.split(' ').value(1)));
            socket->disconnectFromHost();
        });
        socket->startServerEncryption();
    }

private:
    std::function<QByteArray(const QByteArray &)> m_handler;
};

// The loader as the queue runs it, without the queue.
struct LoaderRun
{
    explicit LoaderRun(bool paused = false)
    {
        loader.setPauseCheck([this] { return this->paused; });
        this->paused = paused;
    }
    void start(const QString &url, const QString &folder, const QByteArray &cookie)
    {
        loader.start(url, folder, cookie);
    }
    // True when the loader ended (finished or failed) within the time.
    bool wait(int timeoutMs = 30000)
    {
        return QTest::qWaitFor([this] { return finished.count() + errors.count() > 0; }, timeoutMs);
    }
    // The text of the one error the run ended with, or how many errors there were instead.
    QString onlyError() const
    {
        return errors.count() == 1 ? errors.first().at(0).toString()
                                   : QStringLiteral("%1 errors").arg(errors.count());
    }

    bool paused = false;
    M3u8Loader loader;
    QSignalSpy finished{&loader, &M3u8Loader::FinishedSignal};
    QSignalSpy progress{&loader, &M3u8Loader::ProgressSignal};
    QSignalSpy errors{&loader, &M3u8Loader::ErrorSignal};
};

} // namespace

class TestM3u8Loader : public QObject
{
    Q_OBJECT

private:
    // Lesson 1013 plays the six-segment clip, 1014 the twelve-segment one.
    Courseware lesson(const QString &courseId, const QString &lessonId)
    {
        Courseware cw;
        cw.courseId = courseId;
        cw.id = lessonId;
        cw.cType = QStringLiteral("1");
        cw.type = QStringLiteral("kejian");
        cw.level = Courseware::Lesson;
        return cw;
    }

    QList<QJsonObject> logSince(int mark, const QString &endpoint = QString()) const
    {
        const QList<QJsonObject> all = m_service->requestLog();
        QList<QJsonObject> entries;
        for (int i = mark; i < all.size(); ++i) {
            if (endpoint.isEmpty()
                || all.at(i).value(QStringLiteral("endpoint")).toString() == endpoint)
                entries << all.at(i);
        }
        return entries;
    }

    int logMark() const { return m_service->requestLog().size(); }

    std::unique_ptr<DemoService> m_service;
    std::unique_ptr<TestAppState> m_env;
    std::unique_ptr<DemoClient> m_client;
    M3u8Context m_six;
    M3u8Context m_twelve;
    Courseware m_sixLesson;
    Courseware m_twelveLesson;

private slots:
    void initTestCase()
    {
        m_service = std::make_unique<DemoService>();
        QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
        m_env = std::make_unique<TestAppState>();
        m_client = std::make_unique<DemoClient>(*m_service);
        QVERIFY2(m_client->signIn(), qPrintable(m_client->errorString()));
        m_sixLesson = lesson(QStringLiteral("101"), QStringLiteral("1013"));
        m_twelveLesson = lesson(QStringLiteral("101"), QStringLiteral("1014"));
        QVERIFY2(m_client->lessonAddress(&m_sixLesson, &m_six),
                 qPrintable(m_client->errorString()));
        QVERIFY2(m_client->lessonAddress(&m_twelveLesson, &m_twelve),
                 qPrintable(m_client->errorString()));
    }

    void cleanupTestCase()
    {
        m_client.reset();
        m_env.reset();
        m_service.reset();
    }

    void init() { QVERIFY(m_service->clearFaults()); }

    // Segments as served, the stored playlist naming local files and the temporary key
    // file, the stored key as served; the media host named on every media request and the
    // key cookie sent with the key request only.
    void downloadsLessonCompletely()
    {
        QTemporaryDir folder;
        const int mark = logMark();
        LoaderRun run;
        run.start(m_six.url, folder.path(), m_six.keys);
        QVERIFY(run.wait());
        QCOMPARE(run.errors.count(), 0);
        QCOMPARE(run.finished.count(), 1);
        QCOMPARE(run.finished.first().at(0).toBool(), false);
        const QList<QJsonObject> log = logSince(mark); // before the test's own requests

        const QByteArray served = DemoClient::fetchMedia(m_six.url);
        const QStringList names = segmentNames(served);
        QCOMPARE(names.size(), 6);
        const QString base = m_six.url.left(m_six.url.lastIndexOf(QLatin1Char('/')));
        for (const QString &name : names) {
            const QByteArray local = readFile(folder.path() + QLatin1Char('/') + name);
            QVERIFY2(!local.isEmpty(), qPrintable(name));
            QCOMPARE(local, DemoClient::fetchMedia(base + QLatin1Char('/') + name));
        }
        QVERIFY(partFiles(folder.path()).isEmpty());

        // The stored playlist: served text with local segment paths and the key file.
        const QByteArray stored = withoutPadding(
            m_env->cipher().decryptFileToBytes(folder.path() + QStringLiteral("/00000.zs")));
        const QString keyUri = QRegularExpression(QStringLiteral("URI=\"([^\"]+)\""))
                                   .match(QString::fromUtf8(served))
                                   .captured(1);
        QVERIFY(!keyUri.isEmpty());
        QString expected = QString::fromUtf8(served);
        expected.replace(keyUri, QDir::tempPath() + QStringLiteral("/00000.zx"));
        for (const QString &name : names)
            expected.replace(QRegularExpression(QStringLiteral("^")
                                                    + QRegularExpression::escape(name)
                                                    + QStringLiteral("$"),
                                                QRegularExpression::MultilineOption),
                             folder.path() + QLatin1Char('/') + name);
        QCOMPARE(QString::fromUtf8(stored), expected);

        const QByteArray key =
            m_env->cipher().decryptFileToBytes(folder.path() + QStringLiteral("/00000.zx"));
        QCOMPARE(key.size(), 16);
        QCOMPARE(key, DemoClient::fetchMedia(keyUri, m_six.keys, false));

        const QString coursewareHost = ServiceSettings::coursewareHost();
        int segments = 0;
        for (const QJsonObject &entry : log) {
            const QString endpoint = entry.value(QStringLiteral("endpoint")).toString();
            const QString host = entry.value(QStringLiteral("host")).toString();
            const QString cookie = entry.value(QStringLiteral("cookie")).toString();
            if (endpoint == QLatin1String("key")) {
                QVERIFY(host != coursewareHost);
                QCOMPARE(cookie, QStringLiteral("keys=") + QString::fromLatin1(m_six.keys));
            } else {
                QCOMPARE(host, coursewareHost);
                QVERIFY(cookie.isEmpty());
                segments += endpoint == QLatin1String("segment");
            }
            QCOMPARE(entry.value(QStringLiteral("status")).toInt(), 200);
        }
        QCOMPARE(segments, 6);
    }

    void oddlyServedLessonsMatchDirectOnes_data()
    {
        QTest::addColumn<Faults>("faults");
        QTest::addColumn<int>("redirects");
        // Segments named relative to a redirected playlist are asked for on the mirror.
        QTest::newRow("redirects")
            << Faults{{QStringLiteral("redirect"), QStringLiteral("playlist,key,segment")}} << 2;
        QTest::newRow("key and segments three redirects each")
            << Faults{{QStringLiteral("redirect"), QStringLiteral("key,segment")},
                      {QStringLiteral("redirect-hops"), QStringLiteral("3")}}
            << 3 * 7;
        QTest::newRow("indented playlist")
            << Faults{{QStringLiteral("playlist-lead"), QStringLiteral("1")}} << 0;
    }

    // A lesson whose playlist, key and segments answer with redirects to a mirror (as
    // content delivery networks do), or whose playlist starts with blank lines and an
    // indented "#EXTM3U", is stored byte for byte as a direct download of it.
    void oddlyServedLessonsMatchDirectOnes()
    {
        QFETCH(Faults, faults);
        QFETCH(int, redirects);
        QTemporaryDir direct;
        {
            LoaderRun run;
            run.start(m_six.url, direct.path(), m_six.keys);
            QVERIFY(run.wait());
            QCOMPARE(run.finished.count(), 1);
        }
        QVERIFY(m_service->setFaults(faults));
        QTemporaryDir folder;
        const int mark = logMark();
        LoaderRun run;
        run.start(m_six.url, folder.path(), m_six.keys);
        QVERIFY(run.wait());
        QCOMPARE(run.errors.count(), 0);
        QCOMPARE(run.finished.count(), 1);
        QVERIFY(m_service->clearFaults());

        const QStringList names =
            QDir(direct.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), names);
        for (const QString &name : names) {
            QByteArray expected = readFile(direct.path() + QLatin1Char('/') + name);
            QByteArray actual = readFile(folder.path() + QLatin1Char('/') + name);
            if (name.startsWith(QLatin1String("00000.z"))) {
                // Stored enciphered; the playlist names the files of its own folder.
                expected = withoutPadding(m_env->cipher().decryptFileToBytes(
                                              direct.path() + QLatin1Char('/') + name))
                               .replace(direct.path().toUtf8(), "<folder>");
                actual = withoutPadding(m_env->cipher().decryptFileToBytes(
                                            folder.path() + QLatin1Char('/') + name))
                             .replace(folder.path().toUtf8(), "<folder>");
            }
            QVERIFY2(actual == expected, qPrintable(name));
        }
        int redirected = 0;
        for (const QJsonObject &entry : logSince(mark))
            redirected +=
                entry.value(QStringLiteral("fault")).toString() == QLatin1String("redirect");
        QCOMPARE(redirected, redirects);
    }

    void answersThatAreNotMediaAreRefused_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("text");
        QTest::newRow("key") << QStringLiteral("key") << QStringLiteral("Load Key Error");
        QTest::newRow("segment") << QStringLiteral("segment") << QStringLiteral("Load Seg Error");
    }

    // An error page answered with status 200 is neither stored as the key nor as a segment:
    // it is retried like any failure and the lesson ends with the error, never as done.
    void answersThatAreNotMediaAreRefused()
    {
        QFETCH(QString, target);
        QFETCH(QString, text);
        QVERIFY(m_service->setFaults({{QStringLiteral("html"), target}}));
        QTemporaryDir folder;
        LoaderRun run;
        run.start(m_six.url, folder.path(), m_six.keys);
        QVERIFY(run.wait());
        QCOMPARE(run.finished.count(), 0);
        QCOMPARE(run.onlyError(), text);
        for (const QString &name : QDir(folder.path()).entryList(QDir::Files)) {
            const QByteArray bytes =
                name.endsWith(QLatin1String(".zx"))
                    ? m_env->cipher().decryptFileToBytes(folder.path() + QLatin1Char('/') + name)
                    : readFile(folder.path() + QLatin1Char('/') + name);
            QVERIFY2(!bytes.contains("<html>") && !bytes.contains("<!DOCTYPE"), qPrintable(name));
        }
    }

    // Never more than five segment requests at once, and the progress ticks stay fractions.
    void limitsRequestsInFlight()
    {
        QVERIFY(m_service->setFaults({{QStringLiteral("media-latency"), QStringLiteral("400")}}));
        QTemporaryDir folder;
        const int mark = logMark();
        LoaderRun run;
        run.start(m_twelve.url, folder.path(), m_twelve.keys);
        QVERIFY(run.wait());
        QCOMPARE(run.finished.count(), 1);

        const QList<QJsonObject> segments = logSince(mark, QStringLiteral("segment"));
        QCOMPARE(segments.size(), 12);
        int most = 0;
        for (const QJsonObject &entry : segments)
            most = qMax(most, entry.value(QStringLiteral("inFlight")).toInt());
        QCOMPARE(most, M3u8Loader::MaxInFlight);

        QVERIFY(run.progress.count() >= 1);
        double last = 0;
        for (const QList<QVariant> &tick : qAsConst(run.progress)) {
            const double fraction = tick.at(0).toDouble();
            QVERIFY(std::isfinite(fraction));
            QVERIFY(fraction >= last && fraction <= 1.0);
            QVERIFY(tick.at(1).toDouble() >= 0);
            last = fraction;
        }
    }

    // One failed request among successes is retried, the failed segment in this same run.
    void retriesFailedSegmentsInTheSameRun()
    {
        QVERIFY(m_service->setFaults({{QStringLiteral("fail-every"), QStringLiteral("3")},
                                      {QStringLiteral("fail-mode"), QStringLiteral("500")}}));
        QTemporaryDir folder;
        const int mark = logMark();
        LoaderRun run;
        run.start(m_twelve.url, folder.path(), m_twelve.keys);
        QVERIFY(run.wait());
        QCOMPARE(run.errors.count(), 0);
        QCOMPARE(run.finished.count(), 1);

        const QList<QJsonObject> segments = logSince(mark, QStringLiteral("segment"));
        QVERIFY(std::any_of(segments.cbegin(), segments.cend(), [](const QJsonObject &entry) {
            return entry.value(QStringLiteral("status")).toInt() == 500;
        }));
        QVERIFY(m_service->clearFaults());
        const QStringList names = segmentNames(DemoClient::fetchMedia(m_twelve.url));
        QCOMPARE(names.size(), 12);
        for (const QString &name : names)
            QVERIFY2(QFileInfo(folder.path() + QLatin1Char('/') + name).size() > 0,
                     qPrintable(name));
    }

    // Eleven consecutive failures are retried; the twelfth ends the download.
    void givesUpAfterTwelveFailures()
    {
        QVERIFY(m_service->setFaults({{QStringLiteral("fail-every"), QStringLiteral("1")},
                                      {QStringLiteral("fail-mode"), QStringLiteral("500")}}));
        QTemporaryDir folder;
        const int mark = logMark();
        LoaderRun run;
        run.start(m_six.url, folder.path(), m_six.keys);
        QVERIFY(run.wait());
        QCOMPARE(run.finished.count(), 0);
        QCOMPARE(run.onlyError(), QStringLiteral("Load M3u8 Error"));
        QTest::qWait(300); // no retry after giving up
        QCOMPARE(logSince(mark, QStringLiteral("playlist")).size(), 12);
        QCOMPARE(run.errors.count(), 1);
    }

    // A second run over a complete lesson asks only for the playlist and the key.
    void resumeSkipsCompleteSegments()
    {
        QTemporaryDir folder;
        {
            LoaderRun first;
            first.start(m_six.url, folder.path(), m_six.keys);
            QVERIFY(first.wait());
            QCOMPARE(first.finished.count(), 1);
        }
        const int mark = logMark();
        LoaderRun second;
        second.start(m_six.url, folder.path(), m_six.keys);
        QVERIFY(second.wait());
        QCOMPARE(second.finished.count(), 1);
        QCOMPARE(second.finished.first().at(0).toBool(), false);
        QStringList endpoints;
        for (const QJsonObject &entry : logSince(mark))
            endpoints << entry.value(QStringLiteral("endpoint")).toString();
        QCOMPARE(endpoints, QStringList({QStringLiteral("playlist"), QStringLiteral("key")}));
    }

    // A kill during a write leaves only a temporary file: the next run removes it and
    // fetches that segment again.
    void segmentCutByAKillIsFetchedAgain()
    {
        QTemporaryDir folder;
        {
            LoaderRun first;
            first.start(m_six.url, folder.path(), m_six.keys);
            QVERIFY(first.wait());
            QCOMPARE(first.finished.count(), 1);
        }
        const QString segment = folder.path() + QStringLiteral("/")
                                + segmentNames(DemoClient::fetchMedia(m_six.url)).at(2);
        const QByteArray whole = readFile(segment);
        QVERIFY(whole.size() > 2);
        QVERIFY(QFile::remove(segment));
        {
            QFile part(segment + QStringLiteral(".part"));
            QVERIFY(part.open(QIODevice::WriteOnly));
            part.write(whole.left(whole.size() / 2));
        }

        const int mark = logMark();
        LoaderRun second;
        second.start(m_six.url, folder.path(), m_six.keys);
        QVERIFY(second.wait());
        QCOMPARE(second.finished.count(), 1);
        const QList<QJsonObject> segments = logSince(mark, QStringLiteral("segment"));
        QCOMPARE(segments.size(), 1);
        QVERIFY(segments.first()
                    .value(QStringLiteral("path"))
                    .toString()
                    .endsWith(QFileInfo(segment).fileName()));
        QCOMPARE(readFile(segment), whole);
        QVERIFY(partFiles(folder.path()).isEmpty());
    }

    // The client dies while a segment arrives (the loader goes without cancel or cleanup).
    // The piece never carries the segment's name; a start that cannot reach the server
    // still clears it away, and the start after that stores the segment whole.
    void crashWhileSegmentArrives()
    {
        const QByteArray segment(48 * 1024, 's');
        bool serverDown = false;
        bool drip = true;
        MiniHttpServer server([&](const MiniHttpServer::Request &request) {
            MiniHttpServer::Response response;
            response.contentType = "application/octet-stream";
            if (serverDown) {
                response.status = 503;
                response.body = "down";
            } else if (request.target == "/x/index.m3u8") {
                response.body = "#EXTM3U\n#EXTINF:9.0,\nslow.ts\n#EXT-X-ENDLIST\n";
            } else {
                response.body = segment;
                response.bytesPerSecond = drip ? 16 * 1024 : 0;
            }
            return response;
        });
        const QString url = server.url("/x/index.m3u8");
        QTemporaryDir folder;
        const QString stored = folder.path() + QStringLiteral("/slow.ts");
        {
            LoaderRun crashing;
            crashing.start(url, folder.path(), "unused");
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return QFileInfo(stored + QStringLiteral(".part")).size() > 0
                           || QFileInfo(stored).size() > 0;
                },
                5000));
            QVERIFY(!QFile::exists(stored));
        }
        serverDown = true;
        LoaderRun offline;
        offline.start(url, folder.path(), "unused");
        QVERIFY(offline.wait(15000));
        QCOMPARE(offline.errors.count(), 1);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({QString::fromLatin1(StoreFolders::playlistFileName)}));

        serverDown = false;
        drip = false;
        LoaderRun again;
        again.start(url, folder.path(), "unused");
        QVERIFY(again.wait(10000));
        QCOMPARE(again.finished.count(), 1);
        QCOMPARE(readFile(stored), segment);
    }

    // Pausing freezes the loader in place: nothing is issued and nothing finishes.
    void pauseFreezes()
    {
        QTemporaryDir folder;
        const int mark = logMark();
        LoaderRun run(true);
        run.start(m_six.url, folder.path(), m_six.keys);
        QTest::qWait(1300);
        QVERIFY(logSince(mark).isEmpty());
        QCOMPARE(run.finished.count() + run.errors.count() + run.progress.count(), 0);
    }

    void exactPlaylists_data()
    {
        QTest::addColumn<QByteArray>("eol");
        QTest::newRow("LF") << QByteArray("\n");
        QTest::newRow("CRLF") << QByteArray("\r\n");
    }

    // A playlist at x/index.m3u8 naming a.ts and b.ts, without a key line: the segments
    // are fetched from x and written as a.ts and b.ts, no key is asked for, and the
    // stored playlist names the two local files. Line endings change nothing.
    void exactPlaylists()
    {
        QFETCH(QByteArray, eol);
        MiniHttpServer server([&](const MiniHttpServer::Request &request) {
            MiniHttpServer::Response response;
            response.contentType = "application/octet-stream";
            if (request.target == "/x/index.m3u8")
                response.body = "#EXTM3U" + eol + "#EXTINF:1.0," + eol + "a.ts" + eol
                                + "#EXTINF:1.0," + eol + "b.ts" + eol + "#EXT-X-ENDLIST" + eol;
            else if (request.target == "/x/a.ts" || request.target == "/x/b.ts")
                response.body = "bytes of " + request.target;
            else
                response.status = 404;
            return response;
        });
        QTemporaryDir folder;
        LoaderRun run;
        run.start(QStringLiteral("http://%1/x/index.m3u8").arg(server.hostPort()), folder.path(),
                  "unused");
        QVERIFY(run.wait(10000));
        QCOMPARE(run.errors.count(), 0);
        QCOMPARE(run.finished.count(), 1);

        QStringList targets;
        for (const MiniHttpServer::Request &request : server.requests()) {
            targets << QString::fromLatin1(request.target);
            QCOMPARE(request.header("Host"), ServiceSettings::coursewareHost().toUtf8());
        }
        targets.sort();
        QCOMPARE(targets, QStringList({QStringLiteral("/x/a.ts"), QStringLiteral("/x/b.ts"),
                                       QStringLiteral("/x/index.m3u8")}));
        QCOMPARE(readFile(folder.path() + QStringLiteral("/a.ts")), QByteArray("bytes of /x/a.ts"));
        QCOMPARE(readFile(folder.path() + QStringLiteral("/b.ts")), QByteArray("bytes of /x/b.ts"));
        QVERIFY(!QFile::exists(folder.path() + QStringLiteral("/00000.zx")));
        const QByteArray stored = withoutPadding(
            m_env->cipher().decryptFileToBytes(folder.path() + QStringLiteral("/00000.zs")));
        QCOMPARE(segmentNames(stored), QStringList({folder.path() + QStringLiteral("/a.ts"),
                                                    folder.path() + QStringLiteral("/b.ts")}));
    }

    // Redirects that leave the lesson's server take neither the media host's name nor the
    // key cookie along; one to a local file is refused and the lesson ends with the error.
    void redirectsToOtherServers()
    {
        const QByteArray key("0123456789abcdef");
        MiniHttpServer mirror([&](const MiniHttpServer::Request &request) {
            MiniHttpServer::Response response;
            response.contentType = "application/octet-stream";
            response.body = request.target == "/k.key" ? key : QByteArray(32, 'm');
            return response;
        });
        QByteArray segmentTarget; // where a.ts is sent
        MiniHttpServer origin([&](const MiniHttpServer::Request &request) {
            MiniHttpServer::Response response;
            response.contentType = "application/octet-stream";
            if (request.target == "/x/index.m3u8") {
                response.body = "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k.key\"\n#EXTINF:1,\na."
                                "ts\n#EXTINF:1,\nb.ts\n";
            } else if (request.target == "/x/b2.ts") {
                response.body = QByteArray(32, 'o');
            } else {
                response.status = 302;
                const QByteArray location = request.target == "/x/k.key"
                                                ? mirror.url("/k.key").toUtf8()
                                            : request.target == "/x/a.ts" ? segmentTarget
                                                                          : QByteArray("/x/b2.ts");
                response.extraHeaders = "Location: " + location + "\r\n";
            }
            return response;
        });

        segmentTarget = mirror.url("/a.ts").toUtf8();
        QTemporaryDir folder;
        LoaderRun run;
        run.start(origin.url("/x/index.m3u8"), folder.path(), "secret");
        QVERIFY(run.wait(10000));
        QCOMPARE(run.errors.count(), 0);
        QCOMPARE(run.finished.count(), 1);
        QCOMPARE(readFile(folder.path() + QStringLiteral("/a.ts")), QByteArray(32, 'm'));
        QCOMPARE(readFile(folder.path() + QStringLiteral("/b.ts")), QByteArray(32, 'o'));
        QCOMPARE(m_env->cipher()
                     .decryptFileToBytes(folder.path() + QStringLiteral("/00000.zx"))
                     .left(16),
                 key);
        QCOMPARE(mirror.requests().size(), 2);
        for (const MiniHttpServer::Request &request : mirror.requests()) {
            QCOMPARE(request.header("Host"), mirror.hostPort().toUtf8());
            QVERIFY2(request.header("Cookie").isEmpty(), request.target.constData());
        }
        for (const MiniHttpServer::Request &request : origin.requests()) {
            if (request.target != "/x/k.key")
                QCOMPARE(request.header("Host"), ServiceSettings::coursewareHost().toUtf8());
        }

        segmentTarget = "file:///etc/hostname";
        QTemporaryDir second;
        LoaderRun refused;
        refused.start(origin.url("/x/index.m3u8"), second.path(), "secret");
        QVERIFY(refused.wait(15000));
        QCOMPARE(refused.finished.count(), 0);
        QCOMPARE(refused.onlyError(), QStringLiteral("Load Seg Error"));
        QVERIFY(!QFile::exists(second.path() + QStringLiteral("/a.ts")));
    }

    void mediaServerAnswersNonsense_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<QString>("text");
        const QString segmentError = QStringLiteral("Load Seg Error");
        QTest::newRow("error page as segment")
            << QByteArray("/x/a.ts") << QByteArray("<!DOCTYPE html><html>busy</html>") << qint64(-1)
            << segmentError;
        QTest::newRow("not found as key") << QByteArray("/x/k.key") << QByteArray("not found")
                                          << qint64(-1) << QStringLiteral("Load Key Error");
        QTest::newRow("segment of partial blocks")
            << QByteArray("/x/a.ts") << QByteArray(20, 'r') << qint64(-1) << segmentError;
        QTest::newRow("segment cut short")
            << QByteArray("/x/a.ts") << QByteArray(32, 'c') << qint64(64) << segmentError;
        QTest::newRow("segment of 100 MB")
            << QByteArray("/x/a.ts") << QByteArray(32, 'h') << qint64(100) * 1024 * 1024
            << QStringLiteral("课件过大，无法下载");
    }

    // A media server answering 200 with something that is not what was asked for: the
    // lesson ends with the error of that kind, and nothing of it is stored as done.
    void mediaServerAnswersNonsense()
    {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        QFETCH(qint64, announced);
        QFETCH(QString, text);
        MiniHttpServer server([&](const MiniHttpServer::Request &request) {
            MiniHttpServer::Response response;
            response.contentType = "application/octet-stream";
            if (request.target == "/x/index.m3u8") {
                response.body =
                    "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k.key\"\n#EXTINF:1,\na.ts\n";
            } else if (request.target == target) {
                response.body = body;
                response.contentLength = announced;
            } else {
                response.body = request.target == "/x/k.key" ? QByteArray("0123456789abcdef")
                                                             : QByteArray(32, 'm');
            }
            return response;
        });
        QTemporaryDir folder;
        LoaderRun run;
        run.start(server.url("/x/index.m3u8"), folder.path(), "c");
        QVERIFY(run.wait(15000));
        QCOMPARE(run.finished.count(), 0);
        QCOMPARE(run.onlyError(), text);
        QVERIFY(!QFile::exists(folder.path() + QStringLiteral("/a.ts")));
    }

    // A playlist naming a segment by an address that is no web address (an ftp server
    // here): the lesson is refused at once and nothing is asked of that address.
    void segmentAtAnFtpAddressIsNeverFetched()
    {
        MiniHttpServer server([&](const MiniHttpServer::Request &) {
            MiniHttpServer::Response response;
            response.body = "#EXTM3U\n#EXTINF:1,\nftp://" + server.hostPort().toUtf8() + "/a.ts\n";
            return response;
        });
        QTemporaryDir folder;
        LoaderRun run;
        run.start(server.url("/x/index.m3u8"), folder.path(), "c");
        QVERIFY(run.wait(15000));
        QCOMPARE(run.onlyError(), QStringLiteral("Load Seg Error"));
        QTest::qWait(200);
        QCOMPARE(server.connections(), 1);
    }

    // An https lesson whose segment is redirected to plain http: the redirect is not
    // followed, so the media and what its request carries never cross the network readable.
    void redirectFromHttpsToHttpIsRefused()
    {
        QVERIFY(QSslSocket::supportsSsl());
        const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = before;
        trusting.addCaCertificate(QSslCertificate(kTlsCertificate));
        QSslConfiguration::setDefaultConfiguration(trusting);
        MiniHttpServer plain([](const MiniHttpServer::Request &) {
            MiniHttpServer::Response response;
            response.contentType = "application/octet-stream";
            response.body = QByteArray(32, 'p');
            return response;
        });
        TlsServer secure([&](const QByteArray &target) {
            if (target == "/x/index.m3u8")
                return QByteArray(
                    "HTTP/1.1 200 OK\r\nContent-Length: 24\r\nConnection: close\r\n\r\n"
                    "#EXTM3U\n#EXTINF:1,\na.ts\n");
            return "HTTP/1.1 302 Found\r\nLocation: " + plain.url("/a.ts").toUtf8()
                   + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        });
        QTemporaryDir folder;
        LoaderRun run;
        run.start(secure.url("/x/index.m3u8"), folder.path(), "c");
        const bool ended = run.wait(15000);
        QSslConfiguration::setDefaultConfiguration(before);
        QVERIFY(ended);
        QCOMPARE(run.onlyError(), QStringLiteral("Load Seg Error"));
        QCOMPARE(plain.requests().size(), 0);
    }

    // A segment that redirects in a circle fails the lesson instead of keeping it busy.
    void redirectCircleEnds()
    {
        MiniHttpServer server([&](const MiniHttpServer::Request &request) {
            MiniHttpServer::Response response;
            if (request.target == "/x/index.m3u8") {
                response.body = "#EXTM3U\n#EXTINF:1,\na.ts\n";
            } else {
                response.status = 302;
                response.extraHeaders =
                    request.target == "/x/a.ts" ? "Location: /x/b.ts\r\n" : "Location: /x/a.ts\r\n";
            }
            return response;
        });
        QTemporaryDir folder;
        LoaderRun run;
        run.start(server.url("/x/index.m3u8"), folder.path(), "c");
        QVERIFY(run.wait(15000));
        QCOMPARE(run.onlyError(), QStringLiteral("Load Seg Error"));
    }

    void failingRequestKinds_data()
    {
        QTest::addColumn<QByteArray>("failing");
        QTest::addColumn<QString>("text");
        QTest::newRow("key") << QByteArray("/x/k.key") << QStringLiteral("Load Key Error");
        QTest::newRow("segment") << QByteArray("/x/b.ts") << QStringLiteral("Load Seg Error");
    }

    // The twelfth consecutive failure ends the download with the text of its kind; a
    // segment that never arrives is never counted as done.
    void failingRequestKinds()
    {
        QFETCH(QByteArray, failing);
        QFETCH(QString, text);
        int failures = 0;
        MiniHttpServer server([&](const MiniHttpServer::Request &request) {
            MiniHttpServer::Response response;
            if (request.target == failing) {
                ++failures;
                response.status = 500; // a reset connection may be resent by the network layer
                response.body = "busy";
            } else if (request.target == "/x/index.m3u8") {
                response.body = "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"http://"
                                + server.hostPort().toUtf8() + "/x/k.key\"\nb.ts\n";
            } else {
                response.body = "0123456789abcdef";
            }
            return response;
        });
        QTemporaryDir folder;
        LoaderRun run;
        run.start(QStringLiteral("http://%1/x/index.m3u8").arg(server.hostPort()), folder.path(),
                  "c");
        QVERIFY(run.wait(15000));
        QCOMPARE(run.finished.count(), 0);
        QCOMPARE(run.onlyError(), text);
        QCOMPARE(failures, 12);
        QVERIFY(!QFile::exists(folder.path() + QStringLiteral("/b.ts")));
        QVERIFY(partFiles(folder.path()).isEmpty());
    }

    // A flaky line: every segment of a long lesson fails once and arrives when asked again.
    // Each failure is waited out on its own, however many the lesson meets in all.
    void everySegmentFailingOnceStillCompletes()
    {
        constexpr int count = 20;
        QSet<QByteArray> failedOnce;
        MiniHttpServer server([&](const MiniHttpServer::Request &request) {
            MiniHttpServer::Response response;
            response.contentType = "application/octet-stream";
            if (request.target == "/x/index.m3u8") {
                for (int i = 0; i < count; ++i)
                    response.body += "#EXTINF:1,\ns" + QByteArray::number(i) + ".ts\n";
                response.body.prepend("#EXTM3U\n");
            } else if (!failedOnce.contains(request.target)) {
                failedOnce.insert(request.target);
                response.status = 500;
                response.body = "busy";
            } else {
                response.body = request.target;
            }
            return response;
        });
        QTemporaryDir folder;
        LoaderRun run;
        run.start(server.url("/x/index.m3u8"), folder.path(), "c");
        QVERIFY(run.wait(20000));
        QCOMPARE(run.errors.count(), 0);
        QCOMPARE(run.finished.count(), 1);
        QCOMPARE(failedOnce.size(), count);
        QCOMPARE(readFile(folder.path() + QStringLiteral("/s19.ts")), QByteArray("/x/s19.ts"));
    }

    // A segment that takes seconds to arrive: every one-second tick reports the bytes of
    // that second, never 0 while bytes come in, and the ticks add up to what was received.
    void speedCountsBytesAsTheyArrive()
    {
        const QByteArray segment(240 * 1024, 'x');
        const QByteArray playlist = "#EXTM3U\n#EXTINF:9.0,\nslow.ts\n#EXT-X-ENDLIST\n";
        MiniHttpServer server([&](const MiniHttpServer::Request &request) {
            MiniHttpServer::Response response;
            response.contentType = "application/octet-stream";
            if (request.target == "/x/index.m3u8") {
                response.body = playlist;
            } else {
                response.body = segment;
                response.bytesPerSecond = 90 * 1024; // about 2.7 s for the segment
            }
            return response;
        });
        QTemporaryDir folder;
        LoaderRun run;
        run.start(QStringLiteral("http://%1/x/index.m3u8").arg(server.hostPort()), folder.path(),
                  "unused");
        QVERIFY(run.wait(15000));
        QCOMPARE(run.finished.count(), 1);
        QVERIFY2(run.progress.count() >= 2, qPrintable(QString::number(run.progress.count())));
        double total = 0;
        QStringList speeds;
        for (const QList<QVariant> &tick : qAsConst(run.progress)) {
            total += tick.at(1).toDouble();
            speeds << QString::number(tick.at(1).toDouble());
        }
        for (const QList<QVariant> &tick : qAsConst(run.progress))
            QVERIFY2(tick.at(1).toDouble() > 0, qPrintable(speeds.join(QLatin1Char(' '))));
        // The last partial second is reported with the finish; the ticks before it account for
        // every byte but that second's.
        QVERIFY2(total <= segment.size() + playlist.size(),
                 qPrintable(speeds.join(QLatin1Char(' '))));
        QVERIFY2(total >= segment.size() / 2, qPrintable(speeds.join(QLatin1Char(' '))));
    }

    // Before the playlist arrives the progress is 0, not 0/0; cancel ends it at once.
    void progressBeforePlaylistAndCancel()
    {
        MiniHttpServer server([](const MiniHttpServer::Request &) {
            MiniHttpServer::Response response;
            response.kind = MiniHttpServer::Response::Stall;
            return response;
        });
        QTemporaryDir folder;
        LoaderRun run;
        run.start(QStringLiteral("http://%1/x/index.m3u8").arg(server.hostPort()), folder.path(),
                  "c");
        QVERIFY(QTest::qWaitFor([&] { return run.progress.count() > 0; }, 3000));
        QCOMPARE(run.progress.first().at(0).toDouble(), 0.0);
        run.loader.cancel();
        QCOMPARE(run.finished.count(), 1);
        QCOMPARE(run.finished.first().at(0).toBool(), true);
        run.loader.cancel();
        QTest::qWait(1200);
        QCOMPARE(run.finished.count(), 1);
        QCOMPARE(run.errors.count(), 0);
    }

    // A lesson folder that cannot take files ends the download with the write error.
    void unwritableFolder()
    {
        MiniHttpServer server([](const MiniHttpServer::Request &) {
            return MiniHttpServer::json("#EXTM3U\na.ts\n");
        });
        QTemporaryDir folder;
        LoaderRun run;
        run.start(QStringLiteral("http://%1/x/index.m3u8").arg(server.hostPort()),
                  folder.path() + QStringLiteral("/missing"), "c");
        QVERIFY(run.wait(10000));
        QCOMPARE(run.onlyError(), QStringLiteral("写入文件失败"));

        LoaderRun noFolder;
        noFolder.start(QStringLiteral("http://%1/x/index.m3u8").arg(server.hostPort()), QString(),
                       "c");
        QCOMPARE(noFolder.errors.count(), 1);
        QCOMPARE(server.requests().size(), 1); // the run without a folder asked for nothing
    }

    // A disk that refuses a segment's bytes half-way through the lesson (its temporary file
    // leads to /dev/full, as a full stick does) fails the lesson with the write error, never
    // with success; every segment that carries its final name is whole, no temporary file
    // stays, and the next run completes the lesson.
    void diskFullHalfWay()
    {
        const QList<QByteArray> names{"a.ts", "b.ts", "c.ts", "d.ts", "e.ts", "f.ts", "g.ts"};
        QByteArray playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n";
        QHash<QByteArray, QByteArray> bodies;
        for (int i = 0; i < names.size(); ++i) {
            playlist += "#EXTINF:1,\n" + names.at(i) + "\n";
            QByteArray body(300000, Qt::Uninitialized);
            for (int k = 0; k < body.size(); ++k)
                body[k] = char((k * 31 + i * 7) & 0xff);
            bodies.insert(names.at(i), body);
        }
        playlist += "#EXT-X-ENDLIST\n";
        QTemporaryDir folder;
        bool full = true;
        MiniHttpServer server([&](const MiniHttpServer::Request &request) {
            const QByteArray name = request.target.mid(request.target.lastIndexOf('/') + 1);
            if (name == "index.m3u8")
                return MiniHttpServer::json(playlist);
            if (full && name == "d.ts")
                QFile::link(QStringLiteral("/dev/full"),
                            folder.path() + QStringLiteral("/d.ts.part"));
            MiniHttpServer::Response response;
            response.body = bodies.value(name);
            response.contentType = "video/mp2t";
            return response;
        });
        const QString url = server.url("/x/index.m3u8");
        const auto leftovers = [&] {
            return QDir(folder.path())
                .entryList({QStringLiteral("*.part")}, QDir::Files | QDir::System | QDir::Hidden);
        };

        LoaderRun run;
        run.start(url, folder.path(), "c");
        QVERIFY(run.wait(20000));
        QCOMPARE(run.finished.count(), 0);
        QCOMPARE(run.onlyError(), QStringLiteral("写入文件失败"));
        QVERIFY(QTest::qWaitFor([&] { return leftovers().isEmpty(); }, 5000));
        QVERIFY(!QFileInfo::exists(folder.path() + QStringLiteral("/d.ts")));
        for (const QByteArray &name : names) {
            const QString path = folder.path() + QLatin1Char('/') + QString::fromLatin1(name);
            if (QFileInfo::exists(path))
                QCOMPARE(readFile(path), bodies.value(name));
        }

        full = false;
        LoaderRun second;
        second.start(url, folder.path(), "c");
        QVERIFY(second.wait(20000));
        QCOMPARE(second.errors.count(), 0);
        QCOMPARE(second.finished.count(), 1);
        for (const QByteArray &name : names)
            QCOMPARE(readFile(folder.path() + QLatin1Char('/') + QString::fromLatin1(name)),
                     bodies.value(name));
        QVERIFY(leftovers().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestM3u8Loader)
#include "tst_m3u8loader.moc"

// The send runner and the send log as users break them: a stop or a signal at each phase of a
// send that listens for the reply, a log whose last line was torn, a full disk during an append,
// a program killed while it listened, rotated logs, and site names no table expects.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "player_rig.h"
#include "python_csv.h"
#include "session/send_log.h"
#include "session/send_runner.h"
#include "small_disk.h"

using namespace calvento;
using namespace calvento::test;

namespace {


void appendBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.write(bytes);
}

SendLogEntry entryFor(const QString& site, const QString& sequence = QStringLiteral("208#")) {
    SendLogEntry e;
    e.when = QDateTime(QDate(2026, 12, 13), QTime(11, 56, 32), Qt::UTC);
    e.site = site;
    e.source = QStringLiteral("tool");
    e.sequence = sequence;
    e.outcome = QStringLiteral("completed");
    e.effectiveTimeMs = 661;
    return e;
}

std::vector<QStringList> recordsOf(const SendLog& log) {
    std::vector<QStringList> records;
    QString why;
    if (!log.readAll(&records, nullptr, &why)) qWarning() << why;
    return records;
}

// A runner on the fake player and receiver, logging into a folder of its own.
struct RunnerRig {
    PlayerRig play;
    FakeAudioInput input{play.clock};
    QTemporaryDir dir;
    SendLog log{dir.filePath("logs/sends.csv")};
    SendRunner runner{play.player, play.clock, nullptr, &input, log.path()};

    SendOrder order(bool listen = true, int retries = 0) {
        SendOrder o;
        o.site = QStringLiteral("Repeater B");
        o.source = QStringLiteral("console");
        o.keys = "208#";
        o.settings = SendSettings{60, 40, 300, 0};
        o.listen = listen;
        o.check.request.seconds = 2;
        o.check.request.expectCall = "IK2ABC";
        o.check.retries = retries;
        return o;
    }
    QStringList column(int index) {
        QStringList values;
        for (const QStringList& r : recordsOf(log)) values << r.value(index);
        return values;
    }
};

}  // namespace

class TstSendRunner : public QObject {
    Q_OBJECT
private slots:
    // A stop or a signal at each phase: what the result and the log then say, and that a stop
    // never reaches the next send (Escape while listening once made the next send key
    // push-to-talk, play nothing and log "stopped").
    void stopsAtEachPhase_data() {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("attempts");
        QTest::newRow("user, while playing") << "playing" << 0 << "stopped by the user" << "" << 1;
        QTest::newRow("signal, while playing")
            << "playing" << 15 << "stopped by signal 15" << "" << 1;
        QTest::newRow("user, while listening")
            << "listening" << 0 << "completed" << "listening stopped" << 1;
        QTest::newRow("signal, while listening")
            << "listening" << 2 << "completed" << "listening stopped" << 1;
        QTest::newRow("user, before a retry")
            << "resending" << 0 << "completed" << "none" << 1;
    }
    void stopsAtEachPhase() {
        QFETCH(QString, phase);
        QFETCH(int, signal);
        QFETCH(QString, outcome);
        QFETCH(QString, reply);
        QFETCH(int, attempts);
        RunnerRig rig;
        auto stop = [&] { rig.runner.stop(signal == 0, signal); };
        SendHooks hooks;
        if (phase == "playing")
            rig.play.clock.onTurn = [&] {
                if (rig.play.audio.log.contains("write")) stop();
            };
        if (phase == "listening") hooks.listening = stop;
        if (phase == "resending")
            hooks.attemptEnded = [&](const SendReport&, const ListenResult*) { stop(); };
        const SendResult r = rig.runner.run(rig.order(true, 2), hooks);
        rig.play.clock.onTurn = nullptr;
        QCOMPARE(r.attempts, attempts);
        QCOMPARE(r.signal, signal);
        QCOMPARE(rig.column(12), QStringList{outcome});
        QCOMPARE(rig.column(14), QStringList{reply});
        QCOMPARE(rig.column(2), QStringList{"Repeater B"});

        // The next send is whole.
        rig.play.audio.written.clear();
        const SendResult next = rig.runner.run(rig.order(false));
        QCOMPARE(next.report.outcome, SendOutcome::Completed);
        QVERIFY(!rig.play.audio.written.empty());
        QCOMPARE(rig.column(12).last(), QStringLiteral("completed"));
    }

    // The transmission is recorded the moment it ends, before listening; listening adds the
    // reply. Every retry is a line of its own; a receiver that cannot be opened stops a send
    // that needs the reply before anything goes out.
    void theTransmissionIsLoggedBeforeListening() {
        RunnerRig rig;
        QStringList pendingWhileListening;
        SendHooks hooks;
        hooks.listening = [&] {
            pendingWhileListening << QString::number(
                QDir(rig.dir.filePath("logs/pending")).entryList({"*.csv"}).size());
            pendingWhileListening << QString::number(recordsOf(rig.log).size());
        };
        const SendResult r = rig.runner.run(rig.order(true, 2), hooks);
        QCOMPARE(r.attempts, 3);
        QCOMPARE(r.reply->outcome, ListenOutcome::NotHeard);
        // While listening: this send's record pending, the earlier ones in the log.
        QCOMPARE(pendingWhileListening, (QStringList{"1", "0", "1", "1", "1", "2"}));
        QCOMPARE(rig.column(14), (QStringList{"none", "none", "none"}));
        QCOMPARE(QDir(rig.dir.filePath("logs/pending")).entryList({"*.csv"}).size(), 0);

        rig.input.air = Air("quiet 300, cw IK2ABC 20");
        SendOrder heard = rig.order(true, 2);
        heard.check.request.seconds = 8;
        QCOMPARE(ListenOutcomeText(*rig.runner.run(heard).reply).left(12),
                 QStringLiteral("Heard IK2ABC"));
        QCOMPARE(rig.column(14).last(), QStringLiteral("IK2ABC"));

        // A pending record that cannot be made (its folder is a file): the line still goes
        // into the log, with its reply, when listening ends.
        QVERIFY(QDir(rig.dir.filePath("logs/pending")).removeRecursively());
        QFile blocker(rig.dir.filePath("logs/pending"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        rig.input.air.clear();
        rig.runner.run(rig.order(true, 0));
        QCOMPARE(rig.column(14).last(), QStringLiteral("none"));
        QCOMPARE(rig.column(14).size(), 5);
        QVERIFY(QFile::remove(rig.dir.filePath("logs/pending")));

        rig.input.openResult = AudioResult::BadDeviceId;
        SendOrder needs = rig.order(true);
        needs.needsReply = true;
        rig.play.audio.written.clear();
        const SendResult refused = rig.runner.run(needs);
        QVERIFY(refused.nothingSent);
        QVERIFY(rig.play.audio.written.empty());
        QCOMPARE(rig.column(14).size(), 5);
        const SendResult unchecked = rig.runner.run(rig.order(true));
        QCOMPARE(unchecked.report.outcome, SendOutcome::Completed);
        QVERIFY(!unchecked.reply);
        QVERIFY(unchecked.listenProblem.contains("error 2"));
    }

    // A program that died while it listened leaves a pending record: the next program that
    // writes or reads the log moves it in once, "listening stopped", also when the program died
    // after writing its line but before removing the record.
    void pendingRecordsOfProgramsThatDied() {
        QTemporaryDir dir;
        const SendLog log(dir.filePath("logs/sends.csv"));
        QString why;
        {
            SendLog::Pending alive;
            QVERIFY2(log.begin(entryFor("A"), &alive, &why), qPrintable(why));
            QCOMPARE(log.recoverOrphans(), 0);  // its program still listens
            QCOMPARE(recordsOf(log).size(), size_t(0));
            SendLog::Pending died;
            QVERIFY(log.begin(entryFor("B"), &died, &why));
            QVERIFY(log.finish(alive, QStringLiteral("IK2ABC"), &why));
        }  // `died` goes without finishing, as a killed program's would
        SendLogEntry c = entryFor("C");
        c.reply = QStringLiteral("none");
        QVERIFY(log.append(c, &why));
        const std::vector<QStringList> records = recordsOf(log);
        QCOMPARE(records.size(), size_t(3));
        QCOMPARE(records[0][2] + records[0][14], QStringLiteral("AIK2ABC"));
        QCOMPARE(records[1][2] + records[1][14], QStringLiteral("Blistening stopped"));
        QCOMPARE(records[2][2], QStringLiteral("C"));

        {
            SendLog::Pending late;
            QVERIFY(log.begin(entryFor("D"), &late, &why));
            SendLogEntry d = entryFor("D");
            d.reply = QStringLiteral("IK2ABC");
            QVERIFY(log.append(d, &why));  // its line went in; then it died
        }
        QCOMPARE(log.recoverOrphans(), 1);
        QCOMPARE(recordsOf(log).size(), size_t(4));
    }

    // The last line of a log torn by a crash, or without its line end: the next line stands on
    // its own, and every whole record is read (a torn one glued the next send to it, and
    // `log --site` lost that send).
    void aTornLogKeepsItsWholeLines_data() {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<QStringList>("sites");
        const QByteArray whole = SendLog::formatLine(
            {"2026-12-13T11:56:30Z", "2026-12-13T12:56:30+01:00", "Old", "tool", "", "1", "60",
             "40", "300", "200", "none", "", "completed", "120", ""});
        QTest::newRow("torn in the time") << QByteArray("2026-12-13T11:56:32Z,2026-12-1")
                                          << QStringList{"Old", "New"};
        QTest::newRow("torn in a quoted site")
            << QByteArray("2026-12-13T11:56:32Z,2026-12-13T12:56:32+01:00,\"Monte, ")
            << QStringList{"Old", "New"};
        QTest::newRow("whole but without its line end")
            << whole.chopped(2) << QStringList{"Old", "Old", "New"};
        QTest::newRow("a bare line feed") << QByteArray("\n") << QStringList{"Old", "New"};
    }
    void aTornLogKeepsItsWholeLines() {
        QFETCH(QByteArray, tail);
        QFETCH(QStringList, sites);
        QTemporaryDir dir;
        const SendLog log(dir.filePath("sends.csv"));
        SendLogEntry old = entryFor("Old");
        QString why;
        QVERIFY(log.append(old, &why));
        appendBytes(log.path(), tail);
        QVERIFY(log.append(entryFor("New"), &why));
        QStringList read;
        for (const QStringList& r : recordsOf(log)) read << r[2];
        QCOMPARE(read, sites);
        QVERIFY(contentOf(log.path()).endsWith("\r\n"));
    }

    // A disk that fills during an append: the part of the line that went out is cut back out,
    // the send is told the log failed, and once there is room again the next line is whole.
    void aFullDiskLeavesNoHalfLine() {
        QTemporaryDir outer;
        SmallDisk disk(outer.filePath("logs"), 64);
        if (!disk.mounted) QSKIP("mounting a small file system needs root");
        const SendLog log(disk.path + "/sends.csv");
        QString why;
        QVERIFY(log.append(entryFor("Before"), &why));
        disk.fill();
        const QByteArray before = contentOf(log.path());
        // Longer than what is left of the file's last block: part of it fits.
        QVERIFY(!log.append(entryFor(QString(6000, QLatin1Char('x'))), &why));
        QVERIFY2(why.contains("sends.csv"), qPrintable(why));
        QCOMPARE(contentOf(log.path()), before);
        disk.makeRoom();
        QVERIFY2(log.append(entryFor("After"), &why), qPrintable(why));
        QStringList read;
        for (const QStringList& r : recordsOf(log)) read << r[2];
        QVERIFY2(read.first() == "Before" && read.last() == "After", qPrintable(read.join('|')));
    }

    // Rotated files are read too, oldest first, and named; a date skips the years before it.
    void rotatedLogsAreReadToo() {
        QTemporaryDir dir;
        const SendLog log(dir.filePath("sends.csv"));
        QString why;
        for (const auto& [file, site] : {std::pair{"sends-2025.csv", "a"},
                                        std::pair{"sends-2026.csv", "b"},
                                        std::pair{"sends-2026-2.csv", "c"}}) {
            const SendLog part(dir.filePath(file));
            SendLogEntry e = entryFor(site);
            if (QByteArray(file).contains("2025")) e.when = e.when.addYears(-1);
            QVERIFY(part.append(e, &why));
        }
        QVERIFY(log.append(entryFor("d"), &why));
        std::vector<QStringList> records;
        QStringList read;
        QVERIFY(log.readAll(&records, &read, &why));
        QStringList sites;
        for (const QStringList& r : records) sites << r[2];
        QCOMPARE(sites, (QStringList{"a", "b", "c", "d"}));
        QCOMPARE(read.size(), 4);
        records.clear();
        read.clear();
        QVERIFY(log.readAll(&records, &read, &why, QDate(2026, 1, 1)));
        QCOMPARE(records.size(), size_t(3));
        QVERIFY(!read.join(' ').contains("2025"));
    }

    // Site names are kept exactly in the log, whatever they hold, as an independent CSV reader
    // sees them; a table shows them escaped on one line.
    void siteNamesAreKeptExactly_data() {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("cell");
        QTest::newRow("line break") << "Monte\nCittà" << "Monte\\nCittà";
        QTest::newRow("CR LF and a tab") << "A\r\nB\tC" << "A\\r\\nB\\tC";
        QTest::newRow("quotes and commas") << "\"north\", the hill" << "\"north\", the hill";
        QTest::newRow("a backslash") << "C:\\sites" << "C:\\\\sites";
        QTest::newRow("10,000 characters") << QString(10000, QLatin1Char('s'))
                                           << QString(10000, QLatin1Char('s'));
    }
    void siteNamesAreKeptExactly() {
        QFETCH(QString, site);
        QFETCH(QString, cell);
        QTemporaryDir dir;
        const SendLog log(dir.filePath("sends.csv"));
        QString why;
        QVERIFY(log.append(entryFor(site), &why));
        QVERIFY(log.append(entryFor("next"), &why));
        const std::vector<QStringList> records = recordsOf(log);
        QCOMPARE(records.size(), size_t(2));
        QCOMPARE(records[0][2], site);
        QCOMPARE(TableCell(site), cell);
        QVERIFY(!TableCell(site).contains('\n') && !TableCell(site).contains('\t'));
#ifdef Q_OS_UNIX
        QCOMPARE(test::RunPythonOnCsv(
                     "rows=list(csv.reader(open(sys.argv[1],encoding='utf-8',newline='')))\n"
                     "sys.stdout.buffer.write(rows[1][2].encode('utf-8'))",
                     log.path()),
                 site);
#endif
    }
};

QTEST_GUILESS_MAIN(TstSendRunner)
#include "tst_send_runner.moc"

// The player against a fake device: the order of the device steps, the numbered failure texts
// and the clean-up after each, the done-flag wait and its bound, and the measured time.
#include <QTest>
#include <algorithm>

#include "player_rig.h"
#include "radio/keyed_send.h"

using namespace calvento;
using namespace calvento::test;

using Rig = PlayerRig;

// Each slot builds its own Rig, so the fake device's log and results, the fake clock and the
// player's state start fresh in every test and no case depends on another.
class TstPlayer : public QObject {
    Q_OBJECT
private slots:
    void playsTheExactBufferAndMeasuresTime() {
        Rig r;
        // The fake device reports done after 40 turns of the wait, and each turn moves the fake
        // clock 7 ms, so the measured time must come to 40 × 7 = 280 ms.
        r.audio.turnsUntilDone = 40;
        r.clock.msPerTurn = 7;
        const PlayResult played = r.player.SuonaSequenza("159#D*0");
        QCOMPARE(r.audio.log, QStringList({"open", "prepare", "write", "unprepare", "close"}));
        QVERIFY(played.played && played.failure.isEmpty());
        QVERIFY(!r.player.isPlaying());
        QCOMPARE(played.effectiveTimeMs, 40 * 7);
        // The format checks hang together: 2 bytes per block at 8000 samples a second gives the
        // 16000 bytes a second checked next.
        QCOMPARE(r.audio.format.samplesPerSecond, 8000);
        QCOMPARE(r.audio.format.averageBytesPerSecond, 16000);
        QCOMPARE(r.audio.format.blockAlign, 2);
        // The expected samples come from the same synthesis, timing and tone table the player
        // holds, so any padding or trimming of what reaches the device fails the comparison.
        const auto expected =
            SynthesizeSequence("159#D*0", r.player.timing(), r.player.toneTable());
        QVERIFY(r.audio.written == expected);
    }

    void effectiveTimeSurvivesTheTickCounterWrapping() {
        Rig r;
        // The start tick lies 16 ms before the 32-bit counter wraps; 10 turns of 5 ms end at tick
        // 34 past the wrap, and only an unsigned end-minus-start gives back 50.
        r.clock.now = 0xFFFFFFF0u;
        r.clock.msPerTurn = 5;
        r.audio.turnsUntilDone = 10;
        QCOMPARE(r.player.SuonaSequenza("1").effectiveTimeMs, 50);
    }

    void emptySequenceDoesNothing() {
        Rig r;
        // A first play leaves a non-zero time, so the check below shows the empty call keeps it
        // rather than zeroing it.
        r.player.SuonaSequenza("1");
        const int before = r.player.state().effectiveTimeMs;
        r.audio.log.clear();
        // A slow clock would change the time if the empty call waited at all.
        r.clock.msPerTurn = 100;
        const PlayResult nothing = r.player.SuonaSequenza("");
        QVERIFY(r.audio.log.isEmpty());
        QVERIFY(!nothing.played && nothing.failure.isEmpty());
        QCOMPARE(r.player.state().effectiveTimeMs, before);
    }

    void aSecondCallWhilePlayingIsRefused() {
        Rig r;
        r.audio.turnsUntilDone = 5;
        // Counts clock turns so that the nested call happens on the second one, while the outer
        // play is inside its wait.
        int nestedTurn = 0;
        QStringList logDuringNested;
        r.clock.onTurn = [&] {
            if (++nestedTurn != 2) return;
            QVERIFY(r.player.isPlaying());
            // A snapshot of the device log, so the nested call can be shown to have added no
            // device step.
            const QStringList before = r.audio.log;
            // A handler running inside the wait.
            const PlayResult nested = r.player.SuonaSequenza("2");
            // The refusal is quiet: nothing played and no failure text to show.
            QVERIFY(!nested.played && nested.failure.isEmpty());
            logDuringNested = r.audio.log;
            QCOMPARE(logDuringNested, before);
        };
        r.player.SuonaSequenza("1");
        QCOMPARE(r.audio.log, QStringList({"open", "prepare", "write", "unprepare", "close"}));
        QVERIFY(!r.player.isPlaying());
    }

    void failures_data() {
        QTest::addColumn<int>("openResult");
        QTest::addColumn<int>("prepareResult");
        QTest::addColumn<int>("unprepareResult");
        QTest::addColumn<int>("closeResult");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("log");
        // An open failure records no further step, while a failed prepare or unprepare is followed
        // by reset then close, and a failed close ends the log at close.
        QTest::newRow("open, unsupported format")
            << 32 << 0 << 0 << 0 << "1. waveOutOpen failed - 32" << QStringList{"open"};
        QTest::newRow("prepare") << 0 << 7 << 0 << 0 << "2. waveOutPrepareHeader failed - 7"
                                 << QStringList{"open", "prepare", "reset", "close"};
        QTest::newRow("unprepare, still playing")
            << 0 << 0 << 33 << 0 << "4. waveOutUnPrepareHeader failed - 1 - 33"
            << QStringList{"open", "prepare", "write", "unprepare", "reset", "close"};
        QTest::newRow("close") << 0 << 0 << 0 << 5 << "5. waveOutClose failed - 5"
                               << QStringList{"open", "prepare", "write", "unprepare", "close"};
    }
    void failures() {
        QFETCH(int, openResult);
        QFETCH(int, prepareResult);
        QFETCH(int, unprepareResult);
        QFETCH(int, closeResult);
        QFETCH(QString, message);
        QFETCH(QStringList, log);
        Rig r;
        // A successful play first, so the time it leaves is the baseline the failing play is
        // checked against.
        r.player.SuonaSequenza("1");
        const int before = r.player.state().effectiveTimeMs;
        r.audio.log.clear();
        r.audio.openResult = openResult;
        r.audio.prepareResult = prepareResult;
        r.audio.unprepareResult = unprepareResult;
        r.audio.closeResult = closeResult;
        r.clock.msPerTurn = 13;
        const PlayResult failed = r.player.SuonaSequenza("123");
        QVERIFY(!failed.played);
        QCOMPARE(failed.failure, message);
        QCOMPARE(r.audio.log, log);
        QVERIFY(!r.player.isPlaying());
        // The device is left closed unless the close itself was made to fail.
        QVERIFY(!r.audio.isOpen || closeResult != 0);
        // Only a playback that reached the end of its wait updates the time.
        if (openResult || prepareResult) QCOMPARE(r.player.state().effectiveTimeMs, before);
    }

    // A device that takes the buffer but never finishes must not hang the program.
    void aDeviceThatNeverFinishesIsStopped() {
        Rig r;
        // -1 means the fake device never reports done in this test.
        r.audio.turnsUntilDone = -1;
        r.clock.msPerTurn = 50;
        const PlayResult stalled = r.player.SuonaSequenza("1");  // 61 ms of audio
        QVERIFY(!stalled.played && !stalled.failure.isEmpty());
        // Only the last two steps are checked: a stalled device is reset before it is closed.
        QCOMPARE(r.audio.log.mid(r.audio.log.size() - 2), QStringList({"reset", "close"}));
        QVERIFY(!r.player.isPlaying());
        // With 50 ms per turn the clock shows how long the wait ran before the player gave up.
        QVERIFY(r.clock.now < 7000);  // gave up a few seconds after the buffer's own length
        // A stalled play reports no time at all.
        QCOMPARE(stalled.effectiveTimeMs, 0);
    }

    // The wait ends on a device that stops playing, counted from its last progress: a slow
    // device that keeps going is waited for well past the buffer's own length.
    void theWaitEndsOnADeviceThatStopsPlaying_data() {
        QTest::addColumn<int>("progressUntilMs");
        QTest::addColumn<int>("doneAtMs");
        QTest::addColumn<bool>("fails");
        // The first row's progress follows the clock and done arrives at 20 s, so the reported
        // time must be 20000 ms although the buffer is 61 ms long.
        QTest::newRow("slow, never stops: 20 s for 61 ms") << 20000 << 20000 << false;
        // Here progress freezes at 3000 ms and done never comes; the failure must land between
        // 8000 and 8100 ms on the clock, 5 s after the last progress, within ten 10 ms turns.
        QTest::newRow("stops after 3 s") << 3000 << -1 << true;
    }
    void theWaitEndsOnADeviceThatStopsPlaying() {
        QFETCH(int, progressUntilMs);
        QFETCH(int, doneAtMs);
        QFETCH(bool, fails);
        Rig r;
        r.audio.turnsUntilDone = -1;
        r.clock.msPerTurn = 10;
        r.audio.progress = [&] {
            // The device position follows the clock but stops growing at progressUntilMs.
            return int64_t(std::min<uint32_t>(r.clock.now, progressUntilMs));
        };
        r.clock.onTurn = [&] {
            // Once the clock passes doneAtMs the device reports done; a negative doneAtMs never
            // does.
            if (doneAtMs >= 0 && r.clock.now >= uint32_t(doneAtMs)) r.audio.doneAfter = 0;
        };
        const PlayResult result = r.player.SuonaSequenza("1");
        QCOMPARE(result.played, !fails);
        if (fails) {
            QVERIFY(result.failure.contains("did not finish playing"));
            QVERIFY(r.clock.now > uint32_t(progressUntilMs) + 5000);
            QVERIFY(r.clock.now < uint32_t(progressUntilMs) + 5100);
        } else {
            QCOMPARE(result.effectiveTimeMs, doneAtMs);
        }
    }

    // Whoever keyed a transmitter hears of the end once: after the last sample, or as soon as a
    // step fails, before the failure comes back to be shown, so that nothing waits for the user
    // with the transmitter keyed.
    void theEndOfSoundComesBeforeAnyMessage_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("lastSamplePlayed");
        QTest::addColumn<int>("messages");
        // lastSamplePlayed is the value the callback must receive; only a clean play and a failure
        // after the last sample pass true.
        QTest::newRow("played") << "" << true << 0;
        QTest::newRow("open fails") << "open" << false << 1;
        QTest::newRow("prepare fails") << "prepare" << false << 1;
        QTest::newRow("write refused") << "write" << false << 1;
        QTest::newRow("out of memory") << "memory" << false << 1;
        QTest::newRow("device stalls") << "stall" << false << 1;
        QTest::newRow("stopped with a message") << "stop" << false << 1;
        QTest::newRow("stopped quietly") << "quiet" << false << 0;
        QTest::newRow("unprepare fails after the last sample") << "unprepare" << true << 1;
        QTest::newRow("the sound server stops taking the sound") << "server" << false << 1;
    }
    void theEndOfSoundComesBeforeAnyMessage() {
        QFETCH(QString, failure);
        QFETCH(bool, lastSamplePlayed);
        QFETCH(int, messages);
        Rig r;
        std::string keys = "12";
        if (failure == "open") r.audio.openResult = 4;
        if (failure == "prepare") r.audio.prepareResult = 7;
        if (failure == "write") r.audio.writeResult = 4;
        if (failure == "unprepare") r.audio.unprepareResult = 33;
        if (failure == "memory") {
            // These durations with 200 spaces ask for a buffer too large to allocate, as in the
            // last test.
            r.player.setDurations(60, 40, 1e9);
            keys = std::string(200, ' ');
        }
        if (failure == "stall") {
            r.audio.turnsUntilDone = -1;
            r.clock.msPerTurn = 100;
        }
        if (failure == "server") {
            // The device's clock runs on as if it played: only its error tells.
            r.audio.turnsUntilDone = -1;
            // The position keeps growing 100 per turn, so the stop is seen only through the
            // playback error set on turn 2.
            r.audio.progress = [&] { return int64_t(r.clock.turns * 100); };
            r.clock.onTurn = [&] {
                if (r.clock.turns == 2) {
                    r.audio.playbackErrorResult = AudioResult::Stopped;
                    r.audio.playbackErrorReason = "the sound server went away";
                }
            };
        }
        if (failure == "stop" || failure == "quiet") {
            r.audio.turnsUntilDone = -1;
            r.clock.onTurn = [&] {
                // An empty stop text ends the play without a failure text, which the "quiet" row
                // checks as 0 messages.
                if (r.clock.turns == 2) r.player.requestStop(failure == "stop" ? "Stopped." : "");
            };
        }
        QStringList order;
        // The callback appends one entry per call, so the comparison below also shows it ran
        // exactly once.
        const PlayResult result = r.player.SuonaSequenza(
            keys, [&](bool played) { order << (played ? "played" : "ended"); });
        QCOMPARE(order, QStringList{lastSamplePlayed ? "played" : "ended"});
        QCOMPARE(result.played, failure.isEmpty());
        QCOMPARE(!result.failure.isEmpty(), messages == 1);
        if (failure == "server")
            QCOMPARE(
                result.failure,
                QStringLiteral("The sound did not all go out: the sound server went away - 35"));
        QVERIFY(!r.player.isPlaying());
    }

    // A write refused with code 4 must end its failure text with that code.
    void aRefusedWriteIsReportedAtOnce() {
        Rig r;
        r.audio.writeResult = 4;
        QVERIFY(r.player.SuonaSequenza("1").failure.endsWith(" - 4"));
        // No clock turn shows the player never entered its wait after the refusal.
        QCOMPARE(r.clock.turns, 0);
        QVERIFY(!r.player.isPlaying());
    }

    void soundCardPresentCountsOutputDevices() {
        Rig r;
        // The rig's default device count reports a sound card; setting it to 0 must report none.
        QVERIFY(r.player.SoundCardPresent());
        r.audio.devices = 0;
        QVERIFY(!r.player.SoundCardPresent());
        // Compared as UTF-8 with CR LF line ends, exactly as stored.
        QCOMPARE(NoSoundCardText(),
                 QString::fromUtf8("Questo PC non ha schede audio.\r\n"
                                   "Il programma non pu\xc3\xb2 inviare i toni DTMF"));
        QCOMPARE(NoSoundCardTitle(), QStringLiteral("DTMF"));
    }

    // The one set of limits of a send, for the window and the tool alike: short durations are
    // raised to their minimum, the transmitter delay held within 20 to 2000 ms, and what lies
    // within stays exactly as typed.
    void theSendsLimits_data() {
        // Each list holds four values in this order, and the "used" list must match field by
        // field.
        QTest::addColumn<QList<double>>("asked");  // digit, gap, pause, transmitter delay
        QTest::addColumn<QList<double>>("used");
        QTest::newRow("typical") << QList<double>{60, 40, 300, 200}
                                 << QList<double>{60, 40, 300, 200};
        QTest::newRow("emptied fields")
            << QList<double>{0, 0, 0, 0} << QList<double>{25, 15, 25, 20};
        // Each value below its minimum is raised to it: 24.9 to 25, 14 to 15, 24 to 25, 19.5 to
        // 20.
        QTest::newRow("just below")
            << QList<double>{24.9, 14, 24, 19.5} << QList<double>{25, 15, 25, 20};
        QTest::newRow("at the limits")
            << QList<double>{25, 15, 25, 2000} << QList<double>{25, 15, 25, 2000};
        // Only the transmitter delay has an upper bound among these rows: 2500 becomes 2000 while
        // a 9999 ms pause stays.
        QTest::newRow("fractions and long")
            << QList<double>{60.5, 999, 9999, 2500} << QList<double>{60.5, 999, 9999, 2000};
    }
    void theSendsLimits() {
        QFETCH(QList<double>, asked);
        QFETCH(QList<double>, used);
        // The correction is a free function, shared by every caller that sends.
        const SendSettings s = CorrectedSendSettings({asked[0], asked[1], asked[2], asked[3]});
        QCOMPARE((QList<double>{s.digitMs, s.gapMs, s.pauseMs, s.txDelayMs}), used);
    }

    // Run by ctest under an address-space limit that leaves no room for the 180 MB buffer.
    void largestSequenceWithLittleMemory() {
        // Without the variable the limit is not in place, so the test would only allocate a large
        // buffer and prove nothing.
        if (qEnvironmentVariableIsEmpty("CALVENTO_MEMORY_LIMITED"))
            QSKIP("runs under a memory limit (ctest: player_memory_limit)");
        Rig r;
        r.player.setDurations(9999, 999, 9999);
        std::string largest;
        // 1024 keys cycling through all 16 DTMF keys, each at the longest durations set above.
        for (int i = 0; i < 1024; ++i) largest += "0123456789*#ABCD"[i % 16];
        QVERIFY(r.player.SuonaSequenza(largest).failure.contains("memory"));
        // An empty log shows the allocation failure is reported before the device is even opened.
        QVERIFY(r.audio.log.isEmpty());
        QVERIFY(!r.player.isPlaying());
    }

    void aBufferThatCannotBeAllocatedIsToldNotCrashed() {
        Rig r;
        r.player.setDurations(60, 40, 1e9);  // 8e9 samples per space: 16 GB each
        // Again the failure comes back as text naming memory, with no device step taken.
        QVERIFY(r.player.SuonaSequenza(std::string(200, ' ')).failure.contains("memory"));
        QVERIFY(r.audio.log.isEmpty());
        QVERIFY(!r.player.isPlaying());
    }
};

// Runs the slots under a console-only test main, with no window system needed.
QTEST_GUILESS_MAIN(TstPlayer)
#include "tst_player.moc"

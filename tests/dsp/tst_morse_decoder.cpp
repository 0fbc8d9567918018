// The Morse decoder against Morse that another program made (ebook2cw): every speed from 14 to
// 150 WPM, pitches across the band, any sample rate, punctuation, a second transmission at
// another speed, and a tone in white noise.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <numbers>
#include <random>

#include "dsp/morse_code.h"
#include "dsp/morse_decoder.h"
#include "dsp/tone_synthesis.h"

using namespace calvento;

namespace {

// `text` keyed by ebook2cw at `wpm` and `pitch`, as 16-bit samples at `rate`.
// ebook2cw keys at `keyingRate`: its ramps are 50 samples at any rate, so at 8000 Hz they take
// most of a 150 WPM dot, at its own 11025 Hz less.
std::vector<int16_t> morse(const QString& text, int wpm, int pitch, int rate = 8000,
                           int keyingRate = 8000) {
    QTemporaryDir dir;
    QProcess cw;
    cw.setWorkingDirectory(dir.path());
    cw.start("ebook2cw", {"-O", "-w", QString::number(wpm), "-f", QString::number(pitch), "-s",
                          QString::number(keyingRate), "-o", "m"});
    cw.write(text.toLatin1() + "\n");
    cw.closeWriteChannel();
    cw.waitForFinished(30000);
    const QString raw = dir.filePath("m.raw");
    QProcess::execute("sox", {dir.filePath("m0000.ogg"), "-t", "raw", "-r", QString::number(rate),
                              "-e", "signed", "-b", "16", "-c", "1", raw});
    QFile f(raw);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    return {reinterpret_cast<const int16_t*>(b.constData()),
            reinterpret_cast<const int16_t*>(b.constData()) + b.size() / 2};
}

// Characters inserted, deleted or replaced to make `b` of `a`.
int editDistance(const QString& a, const QString& b) {
    std::vector<int> d(static_cast<size_t>(b.size()) + 1);
    for (size_t j = 0; j < d.size(); ++j) d[j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = d[0];
        d[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int up = d[static_cast<size_t>(j)];
            d[static_cast<size_t>(j)] = std::min(
                {up + 1, d[static_cast<size_t>(j) - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = up;
        }
    }
    return d.back();
}

QString text(const MorseResult& r) {
    QString out;
    for (const DecodedItem& c : r.characters) out += QString::fromStdString(c.text);
    return out;
}

}  // namespace

class TstMorseDecoder : public QObject {
    Q_OBJECT
private slots:
    void init() {
#ifdef Q_OS_WIN
        if (QString(QTest::currentTestFunction()) != QLatin1String("nothingIsNoMorse"))
            QSKIP("ebook2cw and sox are Linux programs: the Linux build runs this");
#endif
    }
    void speedsAndPitches_data() {
        QTest::addColumn<int>("wpm");
        QTest::addColumn<int>("pitch");
        QTest::addColumn<int>("rate");
        QTest::newRow("14 WPM") << 14 << 700 << 8000;
        QTest::newRow("40 WPM") << 40 << 700 << 8000;
        QTest::newRow("80 WPM") << 80 << 700 << 8000;
        QTest::newRow("150 WPM") << 150 << 700 << 8000;
        QTest::newRow("low pitch") << 25 << 450 << 8000;
        QTest::newRow("high pitch") << 25 << 1800 << 8000;
        QTest::newRow("48 kHz") << 30 << 700 << 48000;
    }
    void speedsAndPitches() {
        QFETCH(int, wpm);
        QFETCH(int, pitch);
        QFETCH(int, rate);
        const std::vector<int16_t> s = morse("CQ DE K1ABC 599 AB/C? 5=6", wpm, pitch, rate);
        QVERIFY(!s.empty());
        const MorseResult r = DecodeMorse(s, rate);
        QCOMPARE(text(r), QStringLiteral("CQ DE K1ABC 599 AB/C? 5=6"));
        // The sender's speed, when it is known, changes nothing (ebook2cw's elements have
        // ramps: at 150 WPM a dot is mostly ramp, which a window chosen for the speed alone
        // misses).
        QCOMPARE(text(DecodeMorse(s, rate, wpm)), QStringLiteral("CQ DE K1ABC 599 AB/C? 5=6"));
        QVERIFY2(std::abs(r.pitchHz - pitch) <= 20, qPrintable(QString::number(r.pitchHz)));
        QVERIFY2(std::abs(r.wpm - wpm) <= wpm * 0.25, qPrintable(QString::number(r.wpm)));
        // Words with the time of their first character, in order.
        const std::vector<DecodedItem> words = MorseWords(r.characters);
        QCOMPARE(words.size(), size_t(6));
        QCOMPARE(words[2].text, std::string("K1ABC"));
        QVERIFY(words[0].seconds < words[1].seconds && words[1].seconds < words[2].seconds);
    }

    // A board answering twice: slowly, then after a pause much faster; both are read, each at
    // its own speed.
    void aSecondTransmissionAtAnotherSpeed() {
        std::vector<int16_t> s = morse("QRL", 18, 700);
        s.insert(s.end(), 8000 * 3, 0);
        const std::vector<int16_t> fast = morse("TEST", 90, 700);
        s.insert(s.end(), fast.begin(), fast.end());
        const MorseResult r = DecodeMorse(s, 8000);
        QCOMPARE(text(r), QStringLiteral("QRL TEST"));
        QVERIFY2(r.wpm > 60, qPrintable(QString::number(r.wpm)));
    }

    // Morse in white noise over the whole band, `snr` dB below the power of the keyed signal.
    void aToneInNoise_data() {
        QTest::addColumn<int>("wpm");
        QTest::addColumn<double>("snr");
        QTest::newRow("20 WPM, 0 dB") << 20 << 0.0;
        QTest::newRow("40 WPM, 3 dB") << 40 << 3.0;
        QTest::newRow("80 WPM, 10 dB") << 80 << 10.0;
    }
    void aToneInNoise() {
        QFETCH(int, wpm);
        QFETCH(double, snr);
        std::vector<int16_t> s = morse("CQ DE K1ABC", wpm, 700);
        QVERIFY(!s.empty());
        addNoise(s, snr);
        QCOMPARE(text(DecodeMorse(s, 8000)), QStringLiteral("CQ DE K1ABC"));
    }

    // Noise in a band around the tone, as a receiver's filter leaves it, that comes and goes with
    // the keying, as a link that only carries while its transmitter is keyed does: its peaks at
    // other pitches outdo a weak tone's level, and it fills the gaps inside characters.
    void noiseNearTheTone_data() {
        QTest::addColumn<int>("wpm");
        QTest::addColumn<double>("snr");
        QTest::newRow("20 WPM, 3 dB") << 20 << 3.0;
        QTest::newRow("40 WPM, 6 dB") << 40 << 6.0;
        QTest::newRow("120 WPM, 10 dB") << 120 << 10.0;
    }
    void noiseNearTheTone() {
        QFETCH(int, wpm);
        QFETCH(double, snr);
        std::vector<int16_t> s = morse("CQ DE K1ABC 599 DE K1ABC", wpm, 700);
        QVERIFY(!s.empty());
        addBandNoise(s, snr);
        const MorseResult r = DecodeMorse(s, 8000);
        QCOMPARE(text(r), QStringLiteral("CQ DE K1ABC 599 DE K1ABC"));
        QVERIFY2(std::abs(r.pitchHz - 700) <= 20, qPrintable(QString::number(r.pitchHz)));
    }

    // Fast keying in noise over a receiver's whole passband (300-2800 Hz, `snr` dB below the
    // keyed tone's power): the decoder's windows no longer agree on the dot or the number of
    // marks, and the longest that fits merges the dots in pairs. Below 6 dB a dot here and there
    // is lost in the noise, but the keying is still read on its own grid.
    void fastKeyingInNoise_data() {
        QTest::addColumn<double>("snr");
        QTest::addColumn<int>("wrong");  // characters at most
        QTest::newRow("6 dB") << 6.0 << 0;
        QTest::newRow("4 dB") << 4.0 << 2;
    }
    void fastKeyingInNoise() {
        QFETCH(double, snr);
        QFETCH(int, wrong);
        const QString sent = QStringLiteral("CQ DE K1ABC 599 DE K1ABC");
        std::vector<int16_t> s = morse(sent, 150, 700, 8000, 11025);
        QVERIFY(!s.empty());
        addPassbandNoise(s, snr);
        const QString heard = text(DecodeMorse(s, 8000));
        QVERIFY2(editDistance(heard, sent) <= wrong, qPrintable(heard));
    }

    // Loud short bursts at another pitch (another station's clicks, a receiver's AGC) do not take
    // the pitch from a weak tone that keys for longer; a short call alone still has its pitch.
    void burstsAtAnotherPitch() {
        std::vector<int16_t> s = morse("CQ DE K1ABC", 20, 700);
        QVERIFY(!s.empty());
        int16_t peak = 0;
        for (int16_t x : s) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(x)));
        for (size_t at = 4000; at + 160 < s.size(); at += 12000)
            for (size_t i = 0; i < 160; ++i)  // 20 ms at three times the tone's level
                s[at + i] = static_cast<int16_t>(std::clamp(
                    s[at + i] +
                        3.0 * peak * std::sin(2 * std::numbers::pi * 1100 * double(i) / 8000),
                    -32768.0, 32767.0));
        const MorseResult r = DecodeMorse(s, 8000);
        QCOMPARE(r.pitchHz, 700.0);
        QCOMPARE(text(r), QStringLiteral("CQ DE K1ABC"));
        std::vector<int16_t> call(8000 * 8, 0);
        const std::vector<int16_t> e = morse("E", 25, 700);
        std::copy(e.begin(), e.end(), call.begin() + 4000);
        QCOMPARE(text(DecodeMorse(call, 8000, 25)), QStringLiteral("E"));
    }

    // A hand key: every element and gap up to `slack` longer or shorter than its share, so that
    // the keying keeps no grid (but for the slightest slack over a few words); it is read by its
    // marks and gaps.
    void aHandKey_data() {
        QTest::addColumn<double>("slack");
        QTest::addColumn<QString>("sent");
        const QString call = QStringLiteral("CQ DE K1ABC 73");
        const QString longer = QStringLiteral("CQ CQ DE K1ABC K1ABC PSE K UR RST 599 NAME JOE 73");
        QTest::newRow("5%") << 0.05 << call;
        QTest::newRow("15%") << 0.15 << call;
        QTest::newRow("25%") << 0.25 << call;
        QTest::newRow("5%, longer") << 0.05 << longer;
        QTest::newRow("10%, longer") << 0.10 << longer;
    }
    void aHandKey() {
        QFETCH(double, slack);
        QFETCH(QString, sent);
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> spread(1 - slack, 1 + slack);
        const double dot = 8000 * 1.2 / 18;  // 18 WPM, in samples
        std::vector<int16_t> s(4000, 0);
        const auto key = [&](bool on, double dots) {
            const size_t n = static_cast<size_t>(dots * dot * spread(rng));
            for (size_t i = 0; i < n; ++i) {
                const double edge = std::min({1.0, i / 16.0, (n - i) / 16.0});  // 2 ms ramps
                s.push_back(on ? static_cast<int16_t>(
                                     12000 * edge *
                                     std::sin(2 * std::numbers::pi * 700 * double(s.size()) / 8000))
                               : int16_t(0));
            }
        };
        for (const char c : sent.toStdString()) {
            if (c == ' ') {
                key(false, 4);  // with the three after the character, a word gap
                continue;
            }
            for (const char element : MorseSignOf(c)) {
                key(true, element == '.' ? 1 : 3);
                key(false, 1);
            }
            key(false, 2);
        }
        s.insert(s.end(), 4000, 0);
        QCOMPARE(text(DecodeMorse(s, 8000)), sent);
    }

    // Silence, noise alone and random bytes are no Morse.
    void nothingIsNoMorse() {
        QCOMPARE(text(DecodeMorse(std::vector<int16_t>(8000 * 3, 0), 8000)), QString());
        std::vector<int16_t> quiet(8000 * 10, 0);
        addNoise(quiet, 0, 3000);
        QCOMPARE(text(DecodeMorse(quiet, 8000)), QString());
        std::mt19937 rng(5);
        std::vector<int16_t> bytes(8000 * 10);
        for (int16_t& x : bytes) x = static_cast<int16_t>(rng());
        QCOMPARE(text(DecodeMorse(bytes, 8000)), QString());
        // Keys at 40 ms after 20 s of noise: the keys are what keys the grid, and the noise before
        // them stays noise (it was read as a text of Es and Is, and the receiver's monitor showed
        // it). What keys themselves look like to the Morse decoder is left out with them.
        DtmfToneTable table;
        FillToneTable(table);
        ToneTiming timing;
        timing.digitSeconds = timing.gapSeconds = 0.04;
        ComputeSampleCounts(timing);
        const std::string sent = "5A8D9#5D001A7BA6924C524#A*ABC2477917";
        std::vector<int16_t> air(8000 * 20, 0);
        const std::vector<int16_t> k = SynthesizeSequence(sent, timing, table);
        air.insert(air.end(), k.begin(), k.end());
        air.resize(air.size() + 8000 * 5, 0);
        addNoise(air, 0, 1000);
        const MorseResult r = DecodeMorse(air, 8000);
        for (const DecodedItem& c : r.characters)
            QVERIFY2(c.seconds >= 19.9, qPrintable(QString::number(c.seconds) + " " + text(r)));
        QString heard;
        for (const DecodedItem& item :
             MergeDecoded(DecodeDtmf(air, 8000), MorseWords(r.characters)))
            heard += QString::fromStdString(item.text);
        QCOMPARE(heard, QString::fromStdString(sent));
    }

private:
    // White noise (a fixed seed) `snr` dB below the samples' own power, or of RMS `rms`.
    static void addNoise(std::vector<int16_t>& s, double snr, double rms = 0) {
        if (rms == 0) {
            double power = 0;
            for (int16_t x : s) power += double(x) * x;
            rms = std::sqrt(power / double(s.size()) / std::pow(10, snr / 10));
        }
        std::mt19937 rng(11);
        std::normal_distribution<double> noise(0, rms);
        for (int16_t& x : s)
            x = static_cast<int16_t>(std::clamp(x + noise(rng), -32768.0, 32767.0));
    }

    // White noise in 300-2800 Hz made by sox (its repeatable seed), `snr` dB below the keyed
    // tone's power (8 kHz samples).
    static void addPassbandNoise(std::vector<int16_t>& s, double snr) {
        QProcess sox;
        sox.start(
            "sox",
            {"-R",         "-n",   "-t",       "raw",   "-r",
             "8000",       "-e",   "signed",   "-b",    "16",
             "-c",         "1",    "-",        "synth", QString::number(s.size() / 8000.0 + 1),
             "whitenoise", "sinc", "300-2800", "gain",  "-6"});
        sox.waitForFinished(30000);
        const QByteArray b = sox.readAllStandardOutput();
        const auto* noise = reinterpret_cast<const int16_t*>(b.constData());
        const size_t n = std::min(s.size(), static_cast<size_t>(b.size() / 2));
        double power = 0;
        for (size_t i = 0; i < n; ++i) power += double(noise[i]) * noise[i];
        int16_t peak = 0;
        for (int16_t x : s) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(x)));
        const double gain =
            std::sqrt(double(peak) * peak / 2 / std::pow(10, snr / 10) / (power / double(n)));
        for (size_t i = 0; i < n; ++i)
            s[i] = static_cast<int16_t>(std::clamp(s[i] + gain * noise[i], -32768.0, 32767.0));
    }

    // Noise 500 Hz wide around 800 Hz (a fixed seed), `snr` dB below the keyed tone's power,
    // sounding only within 40 ms of the tone (8 kHz samples).
    static void addBandNoise(std::vector<int16_t>& s, double snr) {
        const double w0 = 2 * std::numbers::pi * 800 / 8000,
                     alpha = std::sin(w0) / (2 * 800.0 / 500);
        const double a0 = 1 + alpha, a1 = -2 * std::cos(w0), a2 = 1 - alpha;
        std::mt19937 rng(7);
        std::normal_distribution<double> white(0, 1);
        std::vector<double> band(s.size());
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0, power = 0;
        for (double& y : band) {
            const double x = white(rng);
            y = (alpha * x - alpha * x2 - a1 * y1 - a2 * y2) / a0;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            power += y * y;
        }
        power /= double(band.size());
        int16_t peak = 0;
        for (int16_t x : s) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(x)));
        const double gain = std::sqrt(double(peak) * peak / 2 / std::pow(10, snr / 10) / power);
        const int reach = 320;  // 40 ms
        const int n = int(s.size());
        std::vector<int> nextTone(size_t(n) + 1, n + reach + 1);
        for (int i = n; i-- > 0;)
            nextTone[size_t(i)] = s[size_t(i)] != 0 ? i : nextTone[size_t(i) + 1];
        std::vector<int16_t> out = s;
        int lastTone = -reach - 1;
        for (int i = 0; i < n; ++i) {
            if (s[size_t(i)] != 0) lastTone = i;
            if (i - lastTone <= reach || nextTone[size_t(i)] - i <= reach)
                out[size_t(i)] = static_cast<int16_t>(
                    std::clamp(s[size_t(i)] + gain * band[size_t(i)], -32768.0, 32767.0));
        }
        s = out;
    }
};

QTEST_GUILESS_MAIN(TstMorseDecoder)
#include "tst_morse_decoder.moc"

// How long the window's thread is unavailable while the board is read and programmed: the real
// window against calvento-board-sim at the board's own pace, on a pseudo-terminal, through the
// Qt serial backend and the real clock. Every 5 ms a timer on the window's thread asks the Send
// button its accessible name (as a screen reader would); the longest time between two answers is
// the longest the window was unavailable. Prints the figures of READ and PROGRAM; asserts
// nothing.
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "app/frm_tone.h"
#include "audio/player.h"
#include "board_sim_process.h"
#include "fakes.h"
#include "link/system_serial_port.h"
#include "window_controls.h"
#include "window_rig.h"

using namespace calvento;

namespace {

// Presses `button` and answers how long the window's thread was unavailable at most meanwhile,
// in milliseconds, and how long the run took.
std::pair<double, double> measure(FrmTone& window, QAbstractButton* button) {
    QElapsedTimer since, run;
    double longest = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
        if (a) (void)a->text(QAccessible::Name);
        longest = std::max(longest, since.nsecsElapsed() / 1e6);
        since.restart();
    });
    since.start();
    run.start();
    probe.start();
    test::PressAndWaitForRun(window, button);
    const double runMs = run.nsecsElapsed() / 1e6;
    // The press itself is inside the measure: a click that started the run on the window's
    // thread and returned only at its end shows as one long gap.
    longest = std::max(longest, since.nsecsElapsed() / 1e6);
    return {longest, runMs};
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("CALVENTO_HOME", dir.path().toUtf8());
    QFile::copy(QStringLiteral(CALVENTO_DATA_DIR "/Default31.prg"), dir.filePath("Default31.prg"));
    test::Sim sim;
    if (!sim.start()) {
        std::fprintf(stderr, "calvento-board-sim did not start\n");
        return 1;
    }
    qputenv("CALVENTO_COM1", sim.device.toLatin1());
    test::FakeAudioOutput audio;
    test::RecordingUi ui;
    ui.questionAnswer = true;
    SystemSerialPort port;
    Player player(audio, SystemClock());
    FrmTone window(player, port, ui, SystemClock());
    window.show();
    test::controls(window).txtPrgComm->setText("1");
    test::controls(window).chkPrg->setChecked(true);
    QTest::qWait(500);  // the switch-on identification

    std::printf("window's thread unavailable at most (a query every 5 ms)\n");
    for (int i = 0; i < 3; ++i) {
        const auto [readGap, readMs] = measure(window, test::controls(window).cmdRead);
        const auto [programGap, programMs] = measure(window, test::controls(window).cmdSend);
        std::printf("READ    %7.1f ms longest, run %6.0f ms\n", readGap, readMs);
        std::printf("PROGRAM %7.1f ms longest, run %6.0f ms\n", programGap, programMs);
    }
    return 0;
}

// A look at the window on a real X server with the fonts the machine really has: each tab is
// shown and saved as a screenshot (screenshots/ in the build folder), and every caption, title
// and fixed text must fit its box as the screen draws it, measured with the running fonts.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QHeaderView>
#include <QScrollBar>

#include <QRegularExpression>
#include "app/console_tab.h"
#include "app/dialog.h"
#include "app/radio_interface.h"
#include "audio/player.h"
#include "window_rig.h"

using namespace calvento;
using namespace calvento::test;

namespace {

// What does not fit in the visible part of the window, one line each.
// A caption as it shows: a mnemonic's "&" is not drawn.
QString shown(QString text) {
    // The caption as drawn: each "&&" is parked as QChar(1), every remaining single "&" (the
    // mnemonic marker) is dropped, and the parked ones come back as one "&"; "Save && &Quit"
    // becomes "Save & Quit".
    return text.replace("&&", QChar(1)).remove('&').replace(QChar(1), '&');
}

// Each label, button, group box, tab and line edit under `window` is measured with its own font
// metrics, and one line is returned per widget whose text overflows; an empty list means
// everything fits. isVisibleTo(window) skips widgets on tab pages not currently shown, so each tab
// needs its own pass.
QStringList misfits(QWidget* window) {
    QStringList out;
    auto visible = [window](QWidget* w) { return w->isVisibleTo(window); };
    for (QLabel* l : window->findChildren<QLabel*>()) {
        if (!visible(l) || l->text().isEmpty()) continue;
        const QFontMetrics fm = l->fontMetrics();
        // A word-wrapped label may grow downwards only into its own height: the text is laid out
        // at the label's width in a 10000 px tall box, and the height that layout needs is
        // compared with the label's.
        if (l->wordWrap()) {
            const QRect need =
                fm.boundingRect(QRect(0, 0, l->width(), 10000), Qt::TextWordWrap, l->text());
            if (need.height() > l->height()) out << l->objectName() + ": wrapped text too tall";
        } else if (fm.horizontalAdvance(shown(l->text())) > l->width()) {
            out << QStringLiteral("%1 \"%2\": %3 px in %4")
                       .arg(l->objectName(), l->text())
                       .arg(fm.horizontalAdvance(shown(l->text())))
                       .arg(l->width());
        }
    }
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        // Buttons whose parent is a tab bar are left out here, since the tab loop below judges the
        // tabs.
        if (!visible(b) || b->text().isEmpty() || qobject_cast<QTabBar*>(b->parentWidget()))
            continue;
        const int text = b->fontMetrics().horizontalAdvance(shown(b->text()));
        // Eight pixels are kept back for a push button's frame and padding; check boxes replace
        // this figure below.
        int room = b->width() - 8;  // a push button's frame and padding
        // For a check box, the room is the style's contents rectangle, which leaves out the
        // indicator square, so the figure follows the running style.
        if (auto* check = qobject_cast<QCheckBox*>(b)) {
            QStyleOptionButton opt;
            opt.initFrom(check);
            room = check->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, check).width();
        }
        if (text > room)
            out << QStringLiteral("%1 \"%2\": %3 px in %4")
                       .arg(b->objectName(), b->text())
                       .arg(text)
                       .arg(room);
    }
    for (QGroupBox* g : window->findChildren<QGroupBox*>()) {
        if (!visible(g)) continue;
        const int text = g->fontMetrics().horizontalAdvance(g->title());
        // A group box title needs eight pixels beyond its text for the frame around it.
        if (text + 8 > g->width())
            out << QStringLiteral("%1 \"%2\": %3 px in %4")
                       .arg(g->objectName(), g->title())
                       .arg(text)
                       .arg(g->width());
    }
    for (QTabBar* bar : window->findChildren<QTabBar*>()) {
        if (!visible(bar)) continue;
        for (int i = 0; i < bar->count(); ++i) {
            const int text = bar->fontMetrics().horizontalAdvance(bar->tabText(i));
            // A tab is cut when its text plus four pixels does not fit its rectangle, or when the
            // rectangle runs past the bar's right edge.
            if (text + 4 > bar->tabRect(i).width() || bar->tabRect(i).right() > bar->width())
                out << "tab \"" + bar->tabText(i) + "\" is cut";
        }
    }
    // Fields must show the text they hold.
    for (QLineEdit* e : window->findChildren<QLineEdit*>()) {
        if (!visible(e) || e->text().isEmpty()) continue;
        const int text = e->fontMetrics().horizontalAdvance(e->text());
        // The contents rectangle minus four pixels of text margin is what a line edit can show
        // without scrolling its text.
        const int room = e->contentsRect().width() - 4;
        if (text > room)
            out << QStringLiteral("%1 \"%2\": %3 px in %4")
                       .arg(e->objectName(), e->text())
                       .arg(text)
                       .arg(room);
    }
    return out;
}

}  // namespace

class TstCaptionsFit : public QObject {
    Q_OBJECT
private slots:
    // Each row picks a page of SSTab1 and of SSTabCmd, so every page combination is shown,
    // measured and saved under its own screenshot.
    void everyTabFits_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("commandTab");
        QTest::newRow("Direct Programming, Default Commands") << 0 << 0;
        QTest::newRow("Direct Programming, Special Commands") << 0 << 1;
        QTest::newRow("Remote Modify / Send") << 1 << 0;
    }
    void everyTabFits() {
        QFETCH(int, tab);
        QFETCH(int, commandTab);
        // Offscreen or other platforms skip the test, since only an X server draws with the
        // machine's own fonts.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs a real X server (run beside with_xvfb.sh)");
        Rig r;
        FrmTone& w = r.open();
        controls(w).SSTab1->setCurrentIndex(tab);
        controls(w).SSTabCmd->setCurrentIndex(commandTab);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The short wait lets layouts settle after exposure, so sizes measured and grabbed are
        // final.
        QTest::qWait(100);
        QDir().mkpath(QStringLiteral(CALVENTO_SCREENSHOT_DIR));
        // The screenshot name comes from the data tag, each run of non-letters turned into "_":
        // "Direct Programming, Default Commands" gives "Direct_Programming_Default_Commands".
        const QString name = QString::fromLatin1(QTest::currentDataTag())
                                 .replace(QRegularExpression("[^A-Za-z]+"), "_");
        QVERIFY(w.grab().save(QStringLiteral(CALVENTO_SCREENSHOT_DIR "/") + name + ".png"));
        QStringList bad = misfits(&w);
        // The send status line holds its longest texts too.
        for (const QString& status :
             {QStringLiteral("Sequence completed.\r\nEffective time = ") + EffectiveTimeText(9999),
              QStringLiteral("Sequence completed.\r\nEffective time = ") + EffectiveTimeText(99999),
              QStringLiteral("PTT NOT keyed!\r\nEffective time = ") + EffectiveTimeText(99999),
              QStringLiteral("On the default device!\r\nEffective time = ") +
                  EffectiveTimeText(99999),
              QStringLiteral("Sequence NOT completed!"), QStringLiteral("Sending Sequence.....")}) {
            // lblInfoSend is not given these texts; each is laid out at the label's current width
            // and its wrapped height compared with the label's fixed height, so the six fixed
            // strings shown cover both 9999 and 99999 effective times.
            QLabel* info = controls(w).lblInfoSend;
            const QRect need = info->fontMetrics().boundingRect(QRect(0, 0, info->width(), 10000),
                                                                Qt::TextWordWrap, status);
            if (need.height() > info->height()) bad << "lblInfoSend cannot show: " + status;
        }
        // All misfits are joined into one failure message so a single run lists every one.
        QVERIFY2(bad.isEmpty(), qPrintable(bad.join("\n")));
    }

    // The window grows: the classic tabs keep their places and the console grows with it, each
    // command button showing its whole caption, the log's reply column its whole text, and a
    // status that wraps moving no control. Also run at scale 2 (tst_captions_fit_scale_2).
    void theConsoleGrowsWithTheWindow() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs a real X server (run beside with_xvfb.sh)");
        Rig r;
        FrmTone& w = r.open();
        DecoderConfig board;
        // Every command gets the same five characters so each command button has a caption to
        // measure.
        for (int i = 0; i < kCommandCount; ++i) board.commands[static_cast<size_t>(i)] = "1234#";
        w.setConfig(board);
        controls(w).SSTab1->setCurrentIndex(2);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The size and the position of cmdRead before growing are kept to show later that the
        // classic layout did not move.
        const QSize classic = w.size();
        const QPoint directProgramming = controls(w).cmdRead->pos();
        auto* console = w.findChild<ConsoleTab*>();
        console->showCommands(board);
        // One log row of fifteen fields fills the table so its column widths can be judged against
        // real text.
        console->showLog({QStringList{"2026-12-13T11:56:32Z", "2026-12-13T12:56:32+01:00",
                                      "Default", "console", "9: CW Reply Enable/Disable", "999",
                                      "60", "40", "300", "200", "none", "", "completed", "661",
                                      "IK2ABC (listening stopped)"}});
        // Twice the width and one and a half times the height: a 640 x 480 window becomes 1280 x
        // 720.
        w.resize(classic.width() * 2, classic.height() * 3 / 2);
        QTest::qWait(200);
        QVERIFY(controls(w).SSTab1->width() > classic.width());
        QCOMPARE(controls(w).cmdRead->pos(), directProgramming);
        QDir().mkpath(QStringLiteral(CALVENTO_SCREENSHOT_DIR));
        // The scale factor names the screenshot, "1" when QT_SCALE_FACTOR is not set, so runs at
        // other scales keep separate files.
        const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1");
        QVERIFY(w.grab().save(QStringLiteral(CALVENTO_SCREENSHOT_DIR "/Console_scale_") + scale +
                              ".png"));
        QStringList bad = misfits(console);
        for (int i = 0; i < kCommandCount; ++i) {
            auto* b = console->findChild<QPushButton*>(QStringLiteral("cmdCommand_%1").arg(i));
            // A button clipped by its parent has a visible region smaller than its own rectangle.
            if (b->isVisible() && b->visibleRegion().boundingRect() != b->rect())
                bad << b->objectName() + " \"" + b->text() + "\" is not shown whole";
        }
        auto* log = console->findChild<QTableWidget*>("tblLog");
        // A sideways scroll bar means the columns together are wider than the table.
        if (log->horizontalScrollBar()->isVisible()) bad << "the log scrolls sideways";
        const int replyWidth = log->horizontalHeader()->sectionSize(4);
        if (log->fontMetrics().horizontalAdvance("IK2ABC (listening stopped)") + 8 > replyWidth)
            bad << "the reply column is cut";
        auto* pages = console->findChild<QTabWidget*>("tabConsole");
        const QRect before = pages->geometry();
        // The status is repeated six times so it must wrap over several lines; the pages' geometry
        // before and after shows whether the wrap pushed them.
        console->showStatus(QString("No reply heard: sending again (1 of 3)... ").repeated(6));
        QTest::qWait(50);
        if (pages->geometry() != before) bad << "a wrapping status moved the pages";
        QVERIFY2(bad.isEmpty(), qPrintable(bad.join("\n")));
    }

    void theRadioInterfaceDialogFits() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs a real X server");
        Rig r;
        r.audio.deviceList = {{"sink.default", "Built-in Audio Analog Stereo"},
                              {"sink.usb", "USB Audio CODEC Analog Stereo"}};
        FrmTone& w = r.open();
        w.show();
        QTest::mouseClick(controls(w).cmdRadio, Qt::LeftButton);
        RadioInterfaceDialog* d = w.radioInterfaceDialog();
        QVERIFY(d);
        // Choosing Hamlib for the PTT shows the controls that belong to that choice, so they are
        // measured too.
        controls(*d).cmbPtt->setCurrentIndex(int(RadioInterface::Ptt::Hamlib));
        QVERIFY(QTest::qWaitForWindowExposed(d));
        // The dialog is measured before it is grabbed, while it is exposed at its shown size.
        const QStringList bad = misfits(d);
        QVERIFY(d->grab().save(QStringLiteral(CALVENTO_SCREENSHOT_DIR "/radio_interface.png")));
        QVERIFY2(bad.isEmpty(), qPrintable(bad.join("\n")));
    }

    // Behind the main window once a field was clicked, the status window comes to the front
    // again when a run shows its progress, so that a failure cannot pass for a success.
    void theStatusWindowComesToTheFront() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs a real X server");
        // Port 1 is named through the environment as a device the read run cannot use, so the run
        // ends in a FAILED text.
        qputenv("CALVENTO_COM1", "fake1");
        Rig r;
        FrmTone& w = r.open();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        controls(w).txtPrgComm->setText("1");
        controls(w).chkPrg->setChecked(true);
        Dialog& d = w.statusWindow();
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // Activating the main window and clicking a field puts the status window behind, the state
        // the test wants to leave.
        w.activateWindow();
        QTest::mouseClick(controls(w).txtMem_0, Qt::LeftButton);
        QTRY_VERIFY(w.isActiveWindow());
        QVERIFY(PressAndWaitForRun(w, controls(w).cmdRead));  // no board: it fails
        // The run's progress must raise the status window again; QTRY waits for the window manager
        // to make it active.
        QTRY_VERIFY(d.isActiveWindow());
        QVERIFY(controls(d).lblInfo->text().startsWith("FAILED"));
    }

    void theStatusWindowFitsItsTexts() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs a real X server");
        Rig r;
        FrmTone& w = r.open();
        Dialog& d = w.statusWindow();
        // Each of the longest status texts is set into lblInfo and its wrapped height checked
        // against the label's height before the window is shown.
        for (const char* text : {"FAILED to get Version!  Unable to program, please check Decoder",
                                 "Wrong version detected: DTMF Decoder v2.0 by Kolbex\r\nUse DTMF "
                                 "Decoder v3.1 by Kolbex !",
                                 "Data from DTMF Decoder v3.1 by Kolbex successfully read",
                                 "Error programming DTMF Decoder v3.1 by Kolbex\r\nDiffers: "
                                 "9: CW Reply Enable/Disable and 17 more",
                                 "Nothing was programmed: the board keeps its configuration."}) {
            controls(d).lblInfo->setText(text);
            const QRect need = controls(d).lblInfo->fontMetrics().boundingRect(
                QRect(0, 0, controls(d).lblInfo->width(), 10000), Qt::TextWordWrap, text);
            QVERIFY2(need.height() <= controls(d).lblInfo->height(), text);
        }
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // The screenshot is taken with the last text set, which is the one left in lblInfo.
        QVERIFY(d.grab().save(QStringLiteral(CALVENTO_SCREENSHOT_DIR "/status_window.png")));
    }
};

int main(int argc, char** argv) {
    // No platform is forced here: the environment picks it, and every test skips unless that is
    // xcb.
    QApplication app(argc, argv);
    // Font substitutes are installed before any window is built, so every measurement uses the
    // same font mapping as the program.
    InstallClassicFontSubstitutes();
    TstCaptionsFit t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_captions_fit.moc"

// The radio interface dialog and its settings. See radio_interface.h.
#include "app/radio_interface.h"

#include "ui_radio_interface.h"

#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include "link/port_names.h"
#include "session/receiver_monitor.h"
#include "audio/audio_input.h"
#include "audio/audio_output.h"

namespace calvento {

namespace {

// The system's default first, then every device by its description; a remembered device that
// has gone stays in the list, marked, so that the user sees what was chosen.
void fillDeviceList(QComboBox* list, const std::vector<AudioDeviceInfo>& devices,
                    const QString& chosenId, const QString& chosenDescription) {
    list->clear();
    // The "System default" row carries an empty id, so an empty chosenId selects it and counts as
    // found from the start.
    list->addItem(QStringLiteral("System default"), QString());
    bool found = chosenId.isEmpty();
    for (const AudioDeviceInfo& d : devices) {
        const QString id = QString::fromStdString(d.id);
        list->addItem(QString::fromStdString(d.description), id);
        found = found || id == chosenId;
    }
    // For example, if chosenId "usb-2" is not among the devices, an extra row "<description> (not
    // connected)" carries "usb-2", so findData below still selects it.
    if (!found) list->addItem(chosenDescription + QStringLiteral(" (not connected)"), chosenId);
    // When findData finds nothing it returns -1, and max falls back to the first row, the system
    // default.
    list->setCurrentIndex(std::max(0, list->findData(chosenId)));
}

}  // namespace

// The destructor is defined in this file, where Ui::RadioInterface is a complete type, because
// std::unique_ptr needs that to delete it.
RadioInterfaceDialog::~RadioInterfaceDialog() = default;

// The dialog starts from `choice`, kept as m_initial, which is the base that choice() builds on.
// pttNumber and programmingNumber are the port numbers whose present devices head the two port
// lists.
RadioInterfaceDialog::RadioInterfaceDialog(const RadioInterface& choice, AudioOutput& audio,
                                           SerialPort& port,
                                           std::function<bool(QString*)> openTestPort,
                                           QWidget* parent, int pttNumber, int programmingNumber)
    : QDialog(parent),
      m_form(std::make_unique<Ui::RadioInterface>()),
      ui(*m_form),
      m_audio(audio),
      m_port(port),
      m_openTestPort(std::move(openTestPort)),
      m_initial(choice),
      m_pttNumber(pttNumber),
      m_programmingNumber(programmingNumber) {
    ui.setupUi(this);
    setObjectName(QStringLiteral("RadioInterface"));

    fillDeviceList(ui.cmbDevice, audio.outputDevices(), choice.deviceId, choice.deviceDescription);

    // The Ptt combo's rows follow the order of RadioInterface::Ptt, so the enum value is the row
    // index in both directions (choice() reads it back the same way).
    ui.cmbPtt->setCurrentIndex(static_cast<int>(choice.ptt));
    // Without Hamlib the row stays in the list but is relabelled; showMethodFields then disables
    // OK while that row is chosen.
    if (!HamlibAvailable())
        ui.cmbPtt->setItemText(static_cast<int>(RadioInterface::Ptt::Hamlib),
                               QStringLiteral("Hamlib (not in this build)"));
    ui.txtRigModel->setText(QString::number(choice.rigModel));
    ui.txtRigPort->setText(choice.rigPort);
    // A pttType the combo does not know falls back to the first row.
    ui.cmbPttType->setCurrentIndex(std::max(0, ui.cmbPttType->findText(choice.pttType)));
    showMethodFields();
    ui.spnListen->setValue(choice.listenSeconds);
    ui.spnRetries->setValue(choice.replyRetries);
    // This first call creates the meter and its connections with no input, so watchInput() always
    // has a meter; a later setInput() can supply the real input.
    setInput(nullptr);

    connect(ui.cmbPtt, &QComboBox::currentIndexChanged, this, [this] { showMethodFields(); });
    connect(ui.cmdTest, &QPushButton::clicked, this, [this] { cmdTest_Click(); });
    m_testTimer = new QTimer(this);
    m_testTimer->setSingleShot(true);
    m_testTimer->setTimerType(Qt::PreciseTimer);  // a whole second, never a coarse timer's less
    connect(m_testTimer, &QTimer::timeout, this, &RadioInterfaceDialog::endTest);
    connect(ui.cmdCheck, &QPushButton::clicked, this, [this] {
        // checkSetUp is an optional callback, and Check does nothing while it is unset.
        if (checkSetUp) checkSetUp();
    });

    // The port list follows adapters plugged in and out while the dialog is open.
    refreshPorts();
    // Every second refreshPorts() runs, and it rebuilds the lists only when the present ports have
    // changed.
    auto* poll = new QTimer(this);
    poll->setObjectName(QStringLiteral("tmrPorts"));
    poll->setInterval(1000);
    connect(poll, &QTimer::timeout, this, &RadioInterfaceDialog::refreshPorts);
    poll->start();
    connect(ui.buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui.buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void RadioInterfaceDialog::showMethodFields() {
    // Rig model, rig port and PTT type only matter for Hamlib, so they are enabled only while it
    // is chosen. OK stays disabled for a Hamlib choice in a build without it.
    const bool hamlib = ui.cmbPtt->currentIndex() == static_cast<int>(RadioInterface::Ptt::Hamlib);
    for (QWidget* w : {static_cast<QWidget*>(ui.txtRigModel), static_cast<QWidget*>(ui.txtRigPort),
                       static_cast<QWidget*>(ui.cmbPttType)})
        w->setEnabled(hamlib);
    ui.buttons->button(QDialogButtonBox::Ok)->setEnabled(!hamlib || HamlibAvailable());
}

RadioInterface RadioInterfaceDialog::choice() const {
    // Any field the dialog does not show keeps its value from m_initial. A device description
    // comes first from a present device with the same id, then from m_initial if the id is
    // unchanged, and otherwise from the list's text.
    RadioInterface r = m_initial;
    r.deviceId = ui.cmbDevice->currentData().toString();
    r.deviceDescription = r.deviceId.isEmpty() ? QString() : ui.cmbDevice->currentText();
    // Keeping the remembered description for an unchanged device means the list's " (not
    // connected)" suffix is never stored.
    if (r.deviceId == m_initial.deviceId) r.deviceDescription = m_initial.deviceDescription;
    for (const AudioDeviceInfo& d : m_audio.outputDevices())
        if (QString::fromStdString(d.id) == r.deviceId)
            r.deviceDescription = QString::fromStdString(d.description);
    r.ptt = static_cast<RadioInterface::Ptt>(ui.cmbPtt->currentIndex());
    bool ok = false;
    // A rig model that is not a number, such as "abc", makes toInt fail and leaves the initial
    // model in place.
    const int model = ui.txtRigModel->text().trimmed().toInt(&ok);
    if (ok) r.rigModel = model;
    r.rigPort = ui.txtRigPort->text().trimmed();
    // The PTT type is looked up in kHamlibPttTypes by the combo's row, so the combo's rows follow
    // that table's order. With no row selected (-1), the first entry is used.
    r.pttType = QString::fromLatin1(kHamlibPttTypes[std::max(0, ui.cmbPttType->currentIndex())]);
    r.inputDeviceId = ui.cmbInput->currentData().toString();
    // Only a present input device in m_inputs supplies a new description; otherwise the initial
    // one is kept, and it is cleared for the system default.
    r.inputDeviceDescription = m_initial.inputDeviceDescription;
    if (r.inputDeviceId.isEmpty()) r.inputDeviceDescription.clear();
    for (const AudioDeviceInfo& d : m_inputs)
        if (QString::fromStdString(d.id) == r.inputDeviceId)
            r.inputDeviceDescription = QString::fromStdString(d.description);
    r.listenSeconds = ui.spnListen->value();
    r.replyRetries = ui.spnRetries->value();
    return r;
}

// --- the receiver rows -------------------------------------------------------------------------

void RadioInterfaceDialog::setInput(AudioInput* input) {
    m_input = input;
    // A null input leaves the list with only the system default and any remembered device marked
    // "(not connected)".
    m_inputs = input ? input->inputDevices() : std::vector<AudioDeviceInfo>{};
    {
        // The blocker stops the refill from running watchInput() through the change connection; it
        // is called once at the end instead.
        const QSignalBlocker quiet(ui.cmbInput);
        fillDeviceList(ui.cmbInput, m_inputs, m_initial.inputDeviceId,
                       m_initial.inputDeviceDescription);
    }
    if (!m_meter) {
        m_meter = new ReceiverMonitor(this);
        connect(m_meter, &ReceiverMonitor::level, this, [this](double db) {
            // The level in dB is clamped at -60 and then truncated toward zero: -75.3 shows as
            // -60, and -12.7 shows as -12.
            ui.prgLevel->setValue(static_cast<int>(std::max(-60.0, db)));
        });
        connect(m_meter, &ReceiverMonitor::failed, this, [this](const QString& reason) {
            ui.prgLevel->setValue(ui.prgLevel->minimum());
            ui.prgLevel->setToolTip(QStringLiteral("No level: ") + reason);
        });
        // This is connected once, together with the meter, so repeated setInput() calls do not
        // stack connections.
        connect(ui.cmbInput, &QComboBox::currentIndexChanged, this, [this] { watchInput(); });
    }
    watchInput();
}

// The input is the program's one: the meter lets go of it as the dialog closes.
void RadioInterfaceDialog::done(int result) {
    // A test that is still keyed is released now rather than after its second. This runs for
    // accept, reject and a forced close alike.
    endTest();
    if (m_meter) m_meter->stop();
    QDialog::done(result);
}

// The meter follows the device chosen in the list.
void RadioInterfaceDialog::watchInput() {
    // The meter is stopped and the bar reset before every start, so a failed start leaves the bar
    // at its minimum. With no input, or no input devices, the bar is simply disabled.
    m_meter->stop();
    ui.prgLevel->setValue(ui.prgLevel->minimum());
    const bool usable = m_input && !m_inputs.empty();
    ui.prgLevel->setEnabled(usable);
    if (!usable) return;
    QString why;
    // A failed start shows only in the bar's tooltip.
    if (!m_meter->start(*m_input, ui.cmbInput->currentData().toString(), false, &why))
        ui.prgLevel->setToolTip(QStringLiteral("No level: ") + why);
}

void RadioInterfaceDialog::refreshPorts() {
    std::vector<SerialPortInfo> ports = PresentPorts();
    // Both lists are rebuilt only when the present ports changed, or while the PTT list is still
    // empty, which is the case on the first call.
    if (ports == m_ports && ui.cmbPttPort->count() > 0) return;
    m_ports = std::move(ports);
    fillPortList(ui.cmbPttPort, m_pttNumber);
    fillPortList(ui.cmbPrgPort, m_programmingNumber);
}

// The first entry keeps what the number names now (with the adapter it expects when that is
// not plugged in); then each adapter by its name and description. The choice stays.
void RadioInterfaceDialog::fillPortList(QComboBox* list, int n) {
    // The choice is read before the clear. The first row holds an empty name, so a choice of "as
    // it is" is restored too.
    const QString chosen = list->currentData().toString();
    const QSignalBlocker quiet(list);
    list->clear();
    QString now = IsPortNumber(n)
                      ? QStringLiteral("COM%1 as it is: %2").arg(n).arg(DeviceForPortNumber(n))
                      : InvalidPortNumberText();
    const PortIdentity expected = RememberedAdapter(n);
    // For example, if number 3 is remembered for an adapter missing from m_ports, the first row
    // reads "COM3: <adapter> - not plugged in".
    if (expected != PortIdentity{} && !FindAdapter(expected, m_ports))
        now = QStringLiteral("COM%1: %2 - not plugged in")
                  .arg(n)
                  .arg(QString::fromStdString(AdapterText(expected)));
    list->addItem(now, QString());
    for (const SerialPortInfo& p : m_ports) {
        const QString name = QString::fromStdString(p.name);
        QString text = name;
        // A description that does not contain the port name is appended after it, while one that
        // does contain it replaces the name, so the name never appears twice.
        if (!p.description.empty() && p.description.find(p.name) == std::string::npos)
            text += QStringLiteral(" - ") + QString::fromStdString(p.description);
        else if (!p.description.empty())
            text = QString::fromStdString(p.description);
        if (!p.serialNumber.empty())
            text += QStringLiteral(" (%1)").arg(QString::fromStdString(p.serialNumber));
        list->addItem(text, name);
    }
    // A chosen port that has since been unplugged is no longer listed, so findData returns -1 and
    // the first row is selected.
    list->setCurrentIndex(std::max(0, list->findData(chosen)));
}

std::optional<SerialPortInfo> RadioInterfaceDialog::chosenPort(bool forPtt) const {
    // The first row's empty name never matches, so "as it is" gives nullopt, and so does a port
    // that is no longer present.
    const QString name = (forPtt ? ui.cmbPttPort : ui.cmbPrgPort)->currentData().toString();
    for (const SerialPortInfo& p : m_ports)
        if (!name.isEmpty() && QString::fromStdString(p.name) == name) return p;
    return std::nullopt;
}

// The test keys the chosen method, reads the line back, and a second later releases it and
// reads it again; the window stays free meanwhile (a timer, not a sleep), Test waits disabled,
// and a dialog closed during the second releases at once.
void RadioInterfaceDialog::cmdTest_Click() {
    // While a test is running, further clicks are ignored; the Test button is also disabled then.
    if (m_testPtt) return;
    const RadioInterface r = choice();
    QString why;
    m_testOpenedPort = false;
    const bool wasOpen = m_port.isOpen();
    // The port is opened only for a serial-line method, and only if it is closed. m_testOpenedPort
    // records this, so showTestResult() closes only a port that the test itself opened.
    if (r.usesSerialLine() && !wasOpen && !m_openTestPort(&why)) {
        showTestResult(QStringLiteral("Not keyed: ") + why);
        return;
    }
    m_testOpenedPort = r.usesSerialLine() && !wasOpen;
    m_testPtt = MakePushToTalk(r, m_port, &why);
    if (!m_testPtt) {
        showTestResult(QStringLiteral("Not keyed: ") + why);
        return;
    }
    // If prepare or keying fails, the line is released anyway before the failure is reported.
    if (!m_testPtt->prepare(&why) || !m_testPtt->setKeyed(true, &why)) {
        m_testPtt->setKeyed(false, nullptr);
        showTestResult(QStringLiteral("Not keyed: ") + why);
        return;
    }
    m_testKeyed = false;
    m_testReadWhy.clear();
    // readBack's return value says whether this method can read the line at all, and m_testKeyed
    // receives the state read while keyed.
    m_testRead = m_testPtt->readBack(&m_testKeyed, &m_testReadWhy);
    ui.cmdTest->setEnabled(false);
    m_testTimer->start(1000);
}

void RadioInterfaceDialog::endTest() {
    // done() also calls this when no test is running, and then it does nothing.
    if (!m_testPtt) return;
    m_testTimer->stop();
    QString why;
    m_testPtt->setKeyed(false, &why);
    bool released = true;
    // The second read happens only if the first was possible. It writes whether the line is still
    // keyed, which is why the value is inverted on the next line to mean released.
    const bool readAfter = m_testRead && m_testPtt->readBack(&released, &m_testReadWhy);
    released = !released;
    const QString name = m_testPtt->name();
    QString result;
    // There are three outcomes. A method that cannot read back reports only that it keyed and
    // released. "It works" needs keyed while keyed and released after. Anything else reports both
    // readings, for example "keyed while keyed and still keyed after".
    if (!m_testRead)
        result = QStringLiteral(
                     "Keyed for one second and released through %1. Whether the "
                     "line really moved cannot be read back here (%2).")
                     .arg(name, m_testReadWhy);
    else if (m_testKeyed && readAfter && released)
        result = QStringLiteral(
                     "It works: %1 read back keyed for one second, then "
                     "released.")
                     .arg(name);
    else
        result = QStringLiteral(
                     "It does not work: %1 read back %2 while keyed and %3 "
                     "after.")
                     .arg(name,
                          m_testKeyed ? QStringLiteral("keyed") : QStringLiteral("not keyed"),
                          released ? QStringLiteral("released") : QStringLiteral("still keyed"));
    showTestResult(result);
}

void RadioInterfaceDialog::showTestResult(const QString& result) {
    // Every path of a test ends here: the push-to-talk object is dropped, a port the test opened
    // is closed, Test is enabled again, and the text is shown, set as the accessible name and
    // emitted through testEnded.
    m_testPtt.reset();
    if (m_testOpenedPort) m_port.close();
    m_testOpenedPort = false;
    ui.cmdTest->setEnabled(true);
    ui.lblTest->setText(result);
    ui.lblTest->setAccessibleName(result);
    emit testEnded(result);
}

}  // namespace calvento

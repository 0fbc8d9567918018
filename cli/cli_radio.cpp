// What the commands that reach the hardware share. See cli_radio.h.
#include "cli/cli_radio.h"

#include "link/port_names.h"
#include "link/system_ports.h"

namespace calvento::cli {

// PORT: a number 1 to 16 mapped as the window maps it, or a device path. `name` is what the
// status texts call it: COM<n> for a number, the path itself otherwise.
QString deviceOf(const QString& port, int* number, QString* name) {
    bool isNumber = false;
    const int n = port.toInt(&isNumber);
    if (isNumber) {
        if (!IsPortNumber(n)) throw Failure{InvalidPortNumberText()};
        *number = n;
        *name = QStringLiteral("COM%1").arg(n);
        return DeviceForPortNumber(n);
    }
    *number = 1;
    *name = port;
    return port;
}

// A number opens on its remembered adapter wherever it is now (port_names.h).
void openPort(SerialPort& port, const QString& portArg, int* number, QString* name) {
    QString device = deviceOf(portArg, number, name), reason;
    const bool opened = device == portArg ? port.open(device, &reason)
                                          : OpenNumberedPort(port, *number, &device, &reason);
    if (!opened) throw Failure{PortOpenFailure(portArg, device, reason)};
}

// The output device of that id (an id from calvento-cli devices), or the system's default for
// none.
void chooseDevice(SystemAudioOutput& audio, const QString& deviceId) {
    if (deviceId.isEmpty()) return;
    const std::string id = deviceId.toStdString();
    for (const AudioDeviceInfo& d : audio.outputDevices())
        if (d.id == id) return audio.chooseDevice(id);
    throw Failure{"There is no sound output device " + deviceId +
                  " (calvento-cli devices lists them)."};
}

// Usage mistakes in the push-to-talk options, found before anything is opened.
void checkPushToTalkOptions(const Args& a) {
    const bool serial = a.options.contains("--ptt");
    const bool hamlib = a.options.contains("--rig");
    if (serial && hamlib) throw UsageError{"--ptt and --rig do not go together"};
    if (!hamlib && (a.options.contains("--rig-port") || a.options.contains("--ptt-type")))
        throw UsageError{"--rig-port and --ptt-type go with --rig"};
    if (!serial && (a.options.contains("--ptt-line") || a.flags.contains("--ptt-invert")))
        throw UsageError{"--ptt-line and --ptt-invert go with --ptt"};
    if (a.options.contains("--ptt-type") && !IsHamlibPttType(a.options["--ptt-type"]))
        throw UsageError{"--ptt-type takes rig, dtr, rts or cm108"};
    if (serial && !QStringList{"rts", "dtr"}.contains(a.options.value("--ptt-line", "rts")))
        throw UsageError{"--ptt-line takes rts or dtr"};
    if (hamlib) {
        bool ok = false;
        a.options["--rig"].toInt(&ok);
        if (!ok || !a.options.contains("--rig-port"))
            throw UsageError{"--rig takes a Hamlib model number and --rig-port PORT"};
    }
}

// The radio choice the options name: a line of a serial port (--ptt), or a rig through Hamlib
// (--rig); none without either.
std::optional<RadioInterface> radioChoiceOf(const Args& a) {
    checkPushToTalkOptions(a);
    RadioInterface choice;
    if (a.options.contains("--ptt")) {
        choice.ptt = RadioInterface::serialLine(
            a.options.value("--ptt-line", QStringLiteral("rts")) == QLatin1String("dtr")
                ? ModemLine::Dtr
                : ModemLine::Rts,
            a.flags.contains("--ptt-invert"));
        return choice;
    }
    if (!a.options.contains("--rig")) return std::nullopt;
    if (!HamlibAvailable())
        throw Failure{QStringLiteral("This build has no Hamlib: --rig is not available.")};
    choice.ptt = RadioInterface::Ptt::Hamlib;
    choice.rigModel = a.options["--rig"].toInt();
    choice.rigPort = a.options["--rig-port"];
    choice.pttType = a.options.value("--ptt-type", QStringLiteral("rig"));
    return choice;
}

// The transmitter of a radio choice, made as the window makes it (the serial port `portArg`
// opened first for a line); null without a choice. A method that cannot be set up ends the
// command with its reason.
std::unique_ptr<PushToTalk> openPushToTalk(const std::optional<RadioInterface>& choice,
                                           const QString& portArg, SystemSerialPort& port) {
    if (!choice) return nullptr;
    if (choice->usesSerialLine()) {
        int number = 0;
        QString name;
        openPort(port, portArg, &number, &name);
    }
    QString why;
    std::unique_ptr<PushToTalk> ptt = MakePushToTalk(*choice, port, &why);
    if (!ptt) throw Failure{"The transmitter cannot be keyed, nothing was sent: " + why};
    if (!ptt->prepare(&why))
        throw Failure{"The transmitter was not keyed, nothing was sent: " + why};
    return ptt;
}

}  // namespace calvento::cli

// The radio choice. See radio_choice.h.
#include "session/radio_choice.h"

#include <QSettings>
#include <algorithm>
#include <iterator>

#ifdef CALVENTO_HAVE_HAMLIB
#include "radio/hamlib_ptt.h"
#endif

namespace calvento {

namespace {

// The position of each name is the value of its `Ptt` enumerator (Rts, Dtr, RtsInverted,
// DtrInverted, Hamlib), so the two orders must stay the same.
const char* const kMethodNames[] = {"rts", "dtr", "rts-inverted", "dtr-inverted", "hamlib"};

}  // namespace

QString PttMethodName(RadioInterface::Ptt method) {
    // Indexes the table by the enumerator's value.
    return QLatin1String(kMethodNames[static_cast<int>(method)]);
}

// Exact, case-sensitive match. Anything else, including the empty string read for a missing key,
// gives RTS.
RadioInterface::Ptt PttMethodOf(const QString& name) {
    for (int i = 0; i < static_cast<int>(std::size(kMethodNames)); ++i)
        if (name == QLatin1String(kMethodNames[i])) return static_cast<RadioInterface::Ptt>(i);
    return RadioInterface::Ptt::Rts;
}

RadioInterface LoadRadioInterface(const QString& optionsFile) {
    // Missing keys read as empty strings, meaning the default devices, or as the fallback passed
    // in, which is the struct's own default.
    const QSettings s(optionsFile, QSettings::IniFormat);
    RadioInterface r;
    r.deviceId = s.value(QStringLiteral("sound/deviceId")).toString();
    r.deviceDescription = s.value(QStringLiteral("sound/deviceDescription")).toString();
    r.ptt = PttMethodOf(s.value(QStringLiteral("ptt/method")).toString());
    // A saved Hamlib choice turns back into RTS in a build without Hamlib.
    if (r.ptt == RadioInterface::Ptt::Hamlib && !HamlibAvailable())
        r.ptt = RadioInterface::Ptt::Rts;
    r.rigModel = s.value(QStringLiteral("ptt/rigModel"), r.rigModel).toInt();
    r.rigPort = s.value(QStringLiteral("ptt/rigPort"), r.rigPort).toString();
    r.pttType = s.value(QStringLiteral("ptt/keyedBy"), r.pttType).toString();
    r.inputDeviceId = s.value(QStringLiteral("receive/deviceId")).toString();
    r.inputDeviceDescription = s.value(QStringLiteral("receive/deviceDescription")).toString();
    // Held to 0 through 60 s with a default of 8. Example: 90 reads as 60, and −5 or a non-numeric
    // value reads as 0.
    r.listenSeconds =
        std::clamp(s.value(QStringLiteral("receive/listenSeconds"), 8).toInt(), 0, 60);
    r.replyRetries = std::clamp(s.value(QStringLiteral("receive/retries"), 0).toInt(), 0, 3);
    return r;
}

void SaveRadioInterface(const QString& optionsFile, const RadioInterface& r) {
    // Every field is written back. `QSettings` puts the changes in the file no later than its
    // destruction at the end of this function.
    QSettings s(optionsFile, QSettings::IniFormat);
    s.setValue(QStringLiteral("sound/deviceId"), r.deviceId);
    s.setValue(QStringLiteral("sound/deviceDescription"), r.deviceDescription);
    s.setValue(QStringLiteral("ptt/method"), PttMethodName(r.ptt));
    s.setValue(QStringLiteral("ptt/rigModel"), r.rigModel);
    s.setValue(QStringLiteral("ptt/rigPort"), r.rigPort);
    s.setValue(QStringLiteral("ptt/keyedBy"), r.pttType);
    s.setValue(QStringLiteral("receive/deviceId"), r.inputDeviceId);
    s.setValue(QStringLiteral("receive/deviceDescription"), r.inputDeviceDescription);
    s.setValue(QStringLiteral("receive/listenSeconds"), r.listenSeconds);
    s.setValue(QStringLiteral("receive/retries"), r.replyRetries);
}

bool HamlibAvailable() {
#ifdef CALVENTO_HAVE_HAMLIB
    return true;
#else
    return false;
#endif
}

QString HamlibVersion() {
#ifdef CALVENTO_HAVE_HAMLIB
    return HamlibLibraryVersion();
#else
    return QString();
#endif
}

std::unique_ptr<PushToTalk> MakePushToTalk(const RadioInterface& choice, SerialPort& port,
                                           QString* error) {
    // The serial methods only wrap the caller's `port`. A Hamlib rig is opened here and returned
    // only when that open succeeds, with its reason left in `error` otherwise.
    if (choice.usesSerialLine())
        return std::make_unique<SerialLinePushToTalk>(port, choice.line(), choice.inverted());
#ifdef CALVENTO_HAVE_HAMLIB
    auto rig = std::make_unique<HamlibPushToTalk>();
    if (rig->open(choice.rigModel, choice.rigPort, choice.pttType, error)) return rig;
#else
    if (error) *error = QStringLiteral("This build of the program has no Hamlib.");
#endif
    return nullptr;
}

bool PttSharesProgrammingPort(const RadioInterface& choice, bool pttHasOwnPort,
                              const QString& pttDevice, const QString& programmingDevice) {
    if (!choice.usesSerialLine())
        return !programmingDevice.isEmpty() && choice.rigPort == programmingDevice;
    // A serial-line method shares the port when it has none of its own, or when both name one
    // device.
    return !pttHasOwnPort || pttDevice == programmingDevice;
}

bool UnkeyTransmitter(const RadioInterface& choice, SerialPort& port, QString* state,
                      QString* error) {
    std::unique_ptr<PushToTalk> ptt = MakePushToTalk(choice, port, error);
    if (!ptt || !ptt->setKeyed(false, error)) return false;
    bool keyed = false;
    QString why;
    // If the line cannot be read back, the release still counts as done, and `state` says why it
    // could not be confirmed.
    if (!ptt->readBack(&keyed, &why)) {
        *state = QStringLiteral("set, not read back: ") + why;
        return true;
    }
    // A release that reads back as still keyed is a failure.
    if (keyed) {
        *error = QStringLiteral("it still reads as keyed");
        return false;
    }
    *state = choice.usesSerialLine()
                 ? QStringLiteral("%1 is %2")
                       .arg(ModemLineName(choice.line()),
                            choice.inverted() ? QStringLiteral("high") : QStringLiteral("low"))
                 : QStringLiteral("the rig reports no transmission");
    return true;
}

}  // namespace calvento

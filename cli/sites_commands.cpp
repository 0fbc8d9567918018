// calvento-cli sites and log: the sites (listed, added, changed and removed through the one store
// the window shares), and the send log with its rotated files.
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QTemporaryFile>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "cli/cli_common.h"
#include "cli/cli_radio.h"
#include "cli/commands.h"
#include "config/config_file.h"
#include "config/decoder_config.h"
#include "link/board_backup.h"
#include "link/board_link.h"
#include "link/port_names.h"
#include "link/serial_trace.h"
#include "link/system_ports.h"
#include "link/system_serial_port.h"
#include "platform/clock.h"
#include "platform/process_setup.h"
#include "platform/termination_signals.h"
#include "remote/replace_calculator.h"
#include "session/doctor.h"
#include "session/listen_job.h"
#include "session/program_job.h"
#include "session/radio_choice.h"
#include "session/read_job.h"
#include "session/send_job.h"
#include "session/send_log.h"
#include "session/send_runner.h"
#include "session/sites.h"
#include "session/sites_store.h"
#include "platform/program_folder.h"
#include "dsp/dtmf_decoder.h"
#include "radio/keyed_send.h"
#include "dsp/morse_decoder.h"
#include "audio/player.h"
#include "audio/system_audio_output.h"
#include "dsp/tone_synthesis.h"


namespace calvento::cli {

// The sites, one a line after a header: name, configuration file, programming port, push-to-talk
// (off, or the method and its port or rig), sound device, tab-separated.
int listSites(const QStringList& argv) {
    if (!argv.isEmpty()) throw UsageError{"sites takes nothing"};
    QString why;
    const std::vector<Site> sites = LoadProgramSites(&why);
    if (!why.isEmpty()) err("The sites file cannot be read: " + why);
    out(QStringLiteral("name\tconfiguration\tprogramming port\tpush-to-talk\tsound device\n"));
    for (const Site& site : sites) {
        const RadioInterface& r = site.radio;
        const QString ptt =
            !site.pttOn ? QStringLiteral("off")
            : r.usesSerialLine()
                ? QStringLiteral("%1%2 of port %3")
                      .arg(ModemLineName(r.line()),
                           r.inverted() ? QStringLiteral(" inverted") : QString(), site.pttPort)
                : QStringLiteral("Hamlib rig %1 on %2").arg(r.rigModel).arg(r.rigPort);
        QStringList cells{
            site.name, site.configFile, site.programmingPort, ptt,
            r.deviceDescription.isEmpty() ? QStringLiteral("default") : r.deviceDescription};
        for (QString& cell : cells) cell = TableCell(cell);
        out(cells.join(QLatin1Char('\t')) + '\n');
    }
    return 0;
}

// The send log as it is kept (CSV, the header first), only the sends of one site or since a
// date when asked.
int printLog(const QStringList& argv) {
    const Args a = Args::parse(argv, {"--site", "--since"});
    if (!a.positional.isEmpty()) throw UsageError{"log takes [--site NAME] [--since DATE]"};
    QDate since;
    if (a.options.contains("--since")) {
        since = QDate::fromString(a.options["--since"], Qt::ISODate);
        if (!since.isValid()) throw UsageError{"--since takes a date as YYYY-MM-DD"};
    }
    // Every file of the log, the rotated ones first; which ones were read goes to the error
    // output, so that the CSV stays as it is kept.
    std::vector<QStringList> records;
    QStringList read;
    QString why;
    if (!SendLog(SendLog::DefaultPath()).readAll(&records, &read, &why, since))
        throw Failure{"The send log cannot be read: " + why};
    err(read.isEmpty() ? QStringLiteral("The send log is empty.")
                       : QStringLiteral("Read %1.").arg(read.join(QStringLiteral(", "))));
    // Lines end as the platform's text does; a line break inside a field stays as it was kept.
    auto line = [](const QStringList& fields) {
        return QString::fromUtf8(SendLog::formatLine(fields).chopped(2)) + '\n';
    };
    out(line(SendLog::columns()));
    for (const QStringList& r : records) {
        if (a.options.contains("--site") && r.value(2) != a.options["--site"]) continue;
        if (since.isValid() && QDateTime::fromString(r.value(1), Qt::ISODate).date() < since)
            continue;
        out(line(r));
    }
    return 0;
}

// The store of the program folder's sites, read as the window reads them.
void loadProgramStore(SitesStore& store) {
    QString why;
    if (!store.load(ProgramClassicSettings(), LoadRadioInterface(ProgramFile(OptionsFileName())),
                    &why))
        throw Failure{"The sites file cannot be read, and is not changed: " + why};
}

// KEY=VALUE arguments applied to `site`; a key that is not a site's or a bad value is a usage
// mistake. The Default site keeps its ports, durations, file and radio in the window's classic
// settings: only what sites.json holds for it can be set here.
void applyValues(Site& site, const QStringList& pairs) {
    for (const QString& pair : pairs) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq <= 0) throw UsageError{"sites set takes KEY=VALUE, not " + pair};
        const QString key = pair.left(eq);
        QString why;
        if (!SetSiteValue(site, key, pair.mid(eq + 1), &why)) throw UsageError{why};
        if (site.name == DefaultSiteName() && key != QLatin1String("confirm") &&
            key != QLatin1String("pttOn"))
            throw Failure{QStringLiteral("The Default site's %1 is kept in the window's settings "
                                         "(Calvento31.ini): change it in the window.")
                              .arg(key)};
    }
}

int sites(const QStringList& argv) {
    if (argv.isEmpty()) return listSites(argv);
    const QString verb = argv[0];
    if (verb != QLatin1String("add") && verb != QLatin1String("set") &&
        verb != QLatin1String("remove"))
        throw UsageError{"sites takes nothing, or add NAME, set NAME KEY=VALUE..., remove NAME"};
    if (argv.size() < 2 || argv[1].isEmpty())
        throw UsageError{QStringLiteral("sites %1 takes a site's NAME").arg(verb)};
    const QString name = argv[1];
    const QStringList pairs = argv.mid(2);
    SitesStore store;
    loadProgramStore(store);
    QString why;
    if (verb == QLatin1String("remove")) {
        if (!pairs.isEmpty()) throw UsageError{"sites remove takes a NAME alone"};
        if (!store.remove(name, &why)) throw Failure{why};
        return 0;
    }
    if (verb == QLatin1String("add")) {
        if (store.find(name)) throw Failure{QStringLiteral("There is a site %1 already.").arg(name)};
        // A new site starts from Default's radio and durations, push-to-talk off, as the
        // window's New starts from the site worked.
        Site site = store.sites().front();
        site.name = name;
        site.pttOn = false;
        site.userSequences = {};
        applyValues(site, pairs);
        if (!store.put(site, &why)) throw Failure{why};
        return 0;
    }
    if (pairs.isEmpty()) throw UsageError{"sites set takes NAME and one KEY=VALUE or more"};
    const Site* found = store.find(name);
    if (!found)
        throw Failure{QStringLiteral("There is no site %1 (calvento-cli sites lists them).").arg(name)};
    Site probe = *found;
    applyValues(probe, pairs);  // every pair checked before anything is written
    if (!store.update(name, [&](Site& s) { applyValues(s, pairs); }, &why)) throw Failure{why};
    return 0;
}

}  // namespace calvento::cli

// The commands of calvento-cli, one function each (argv: what follows the command's name),
// answering the exit status; UsageError and Failure end them early (cli_common.h).
#pragma once

#include <QStringList>

namespace calvento::cli {

int synth(const QStringList& argv);
int send(const QStringList& argv);
int devices(const QStringList& argv);
int listen(const QStringList& argv);
int decode(const QStringList& argv);
int replace(const QStringList& argv);
int image(const QStringList& argv);
int readBoard(const QStringList& argv);
int programBoard(const QStringList& argv);
int diffConfigs(const QStringList& argv);
int listPorts(const QStringList& argv);
int doctor(const QStringList& argv);
int pttCommand(const QStringList& argv);
int sites(const QStringList& argv);
int printLog(const QStringList& argv);

}  // namespace calvento::cli

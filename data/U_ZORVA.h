#pragma once

// Facts of the current database session, asked anew on every call through the alias
// "Data_Base" (one query per call, freed on every path).

#include "platform/report/Picture.h"

#include <QDateTime>
#include <QString>
#include <memory>

// The company's name with a-z in capitals (other letters keep their case); "<Todas>" for codes
// not above 0 without asking the database; "" when the company does not exist.
QString GetNomeEmpresa(double codigo_empresa);

// The logo of the session's current company, read from its bitmap file; nullptr when there is
// none or anything fails on the way, except a lost connection to the server (dbe::ConnectionLost),
// which is no missing logo and fails the report that asked. The same file read again gives a
// picture that shares the pixels decoded the time before.
std::unique_ptr<report::Picture> GetLogotipoEmpresa();
// The same for the company `codigo_empresa`, whichever company the session has as current: the
// letterhead of a report run for that company.
std::unique_ptr<report::Picture> GetLogotipoEmpresa(double codigo_empresa);

// The database user of the session, as the server spells it.
QString GetUsuarioBanco();

// The session's current company; 0 when the server has none.
int GetEmpresaAtual();

// The server's date and time, to the second.
QDateTime GetDataHoraServidor();

// The message the server shows for a failure's raw text (ZORVA.PKG_ERRO.MENSAGEM_ERRO), in the
// clerk's words; null when the server gives none. Throws when the server cannot be asked.
QString GetMensagemErro(const QString &raw);

// The host's connection parameters left in ZORVA.ZORVA_SESSION: one "NAME=value" line per
// "*BDE*" row in N_VALUE order, each ended by CRLF, with every "*BDE*" taken out of the name.
// Deletes the rows it read.
QString GetParametrosSessao();

#pragma once
// The connection functions over the program's one transaction object.
//
// f_conectar   reads "connect.ini" (section "Publico") into the five
//              settings and connects sqlca (the start-up then opens the
//              frame); when the connection cannot be made the program ends
//              without a window, with one line on standard error (never the
//              password).
// f_desconectar disconnects sqlca (which commits first); its result is not
//              looked at.
// f_reconectar connects sqlca again from the stored settings (the file is
//              not read again) and yields once. When the connection cannot
//              be made the program runs on: sqlca stays disconnected, so
//              what follows fails as on a lost connection, and "Error en
//              conexión" shows under "Atención" (f_avisar_error_conexion).
// f_avisar_error_conexion shows "Error en conexión" under "Atención" once
//              from a failed connection to the next one that works: later
//              calls show nothing until then.

#include <QString>

void f_conectar();
void f_desconectar();
void f_reconectar();
void f_avisar_error_conexion();

// The settings file's name and section.
inline const QString kSettingsFile = QStringLiteral("connect.ini");
inline const QString kSettingsSection = QStringLiteral("Publico");

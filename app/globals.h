#pragma once
// The five settings of the workstation, read once from "connect.ini" by
// f_conectar and only read afterwards.

#include <QString>

extern QString gs_dbms;       // "dbms": the database interface put into sqlca
extern QString gs_userid;     // "UserId": the database user
extern QString gs_pass;       // "DBPass": the database password (never logged or shown)
extern QString gs_database;   // "Database": the ODBC data source
extern QString gs_tipo;       // "tipo": "1" starts on the launcher; "2" locks the sale window

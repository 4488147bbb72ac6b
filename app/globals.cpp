/*
 * Holds the shared connection settings, empty until f_conectar assigns them.
 */
#include "globals.h"

QString gs_dbms;
QString gs_userid;
QString gs_pass;
QString gs_database;
QString gs_tipo;

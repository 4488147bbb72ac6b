#pragma once
// The layer's own database-error box: "Error de base de datos (<code>):"
// and the database's text under "Error", with the stop icon. A DataWindow
// shows it for a failed retrieve or update that no dberror handler
// suppressed; a window that holds the error back (a save must roll back
// before any box) shows the same box itself afterwards.

namespace rt {

struct DbError;

void dbErrorBox(const DbError& e);

} // namespace rt

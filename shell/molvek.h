#pragma once
// The application object: where the program starts and ends.
//
// Its open handler calls f_conectar and then opens the frame; its close handler
// (run by the orderly end) rolls back whatever is uncommitted and then
// disconnects, so that nothing is committed on the way out; its
// system-error handler is the last resort for a run-time error in any
// event handler: it rolls back, closes an open progress window, shows
// "Error en conexión" under "Atención" and disconnects, and the program
// runs on without a connection until a window reconnects.

#include <QString>
#include <QTranslator>
#include <memory>

class molvek {
public:
    // create: names the application and installs its handlers.
    molvek();
    // destroy: removes them.
    ~molvek();
    molvek(const molvek&) = delete;
    molvek& operator=(const molvek&) = delete;

    // Runs the program: the open handler, then the event loop until the
    // orderly end. Returns the exit code.
    int run();

    // The handlers, as the windowing layer calls them.
    void open();
    void close();
    void systemerror(const QString& what);

private:
    // Qt's own dialogs (the file dialog's buttons and labels) in Spanish.
    std::unique_ptr<QTranslator> translator_;
};

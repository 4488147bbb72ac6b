#include "molvek.h"

#include "app/connection.h"
#include "shell/w_principal.h"
#include "runtime/ui/frame.h"
#include "app/w_barra_progreso.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "app/conventions.h"
#include "runtime/core/systemerror.h"
#include "runtime/ui/window.h"

#include <QApplication>
#include <QLibraryInfo>

molvek::molvek()
{
    QCoreApplication::setApplicationName(QStringLiteral("molvek"));
    translator_ = std::make_unique<QTranslator>();
    if (translator_->load(QStringLiteral("qtbase_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator_.get());
    // The message object and sqlca exist for the program's whole run.
    rt::message() = rt::Message();
    rt::sqlca();
    rt::setSystemErrorHandler([this](const QString& what) { systemerror(what); });
    rt::setCloseHandler([this] { close(); });
}

molvek::~molvek()
{
    rt::setSystemErrorHandler(nullptr);
    rt::setCloseHandler(nullptr);
}

int molvek::run()
{
    rt::runHandler([this] { open(); });
    // A start-up that could not connect has already ended the program.
    if (rt::halted()) return rt::exitCode();
    return QApplication::exec();
}

void molvek::open()
{
    f_conectar();
    if (!rt::halted()) rt::openFrame(new w_principal);
}

void molvek::close()
{
    // Nothing half-done is committed on the way out: the disconnect would
    // commit, so roll back first.
    rt::sqlca().rollback();
    f_desconectar();
}

void molvek::systemerror(const QString& /*what: the message is the same whatever the error*/)
{
    rt::sqlca().rollback();
    // A progress window left open by the failed handler would keep its
    // parent disabled for good.
    w_barra_progreso::closeIfOpen();
    // The same box as a failed reconnection's, shown once until a
    // connection works again.
    f_avisar_error_conexion();
    rt::sqlca().disconnect();
}

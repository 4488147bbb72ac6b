#pragma once
// A record of what transaction objects send to the server, for measuring:
// every connect, statement (its text and bound values), commit and rollback,
// in order, as it goes out. Off unless a log is set; one log for the whole
// program, called on the thread of the transaction object.
//
//   rt::setRequestLog([&](const rt::Transaction& t, const rt::Request& r) { if (&t == &rt::sqlca()) saved << r; });
//   ...                                    // the work to capture
//   rt::setRequestLog(nullptr);

#include "runtime/core/value.h"

#include <QList>
#include <QString>
#include <functional>

namespace rt {

class Transaction;

struct Request {
    enum class Kind { Connect, Statement, Commit, Rollback };
    Kind kind = Kind::Statement;
    QString sql;                  // a statement's text
    QList<Value> params;          // its bound values
};

using RequestLog = std::function<void(const Transaction&, const Request&)>;
void setRequestLog(RequestLog log);

// Called by the transaction object for each request it sends.
bool requestLogOn();
void logRequest(const Transaction& t, const Request& r);

} // namespace rt

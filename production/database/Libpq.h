#pragma once

#include <libpq-fe.h>

#include <QString>

namespace vetlis {

// libpq's functions as this program uses them, found in the library loaded
// on the first call that needs a database: a run that names none loads
// neither libpq nor the TLS, Kerberos and LDAP libraries it brings, and
// starts as fast as the tool can.
struct Libpq {
    decltype(&::PQconndefaults) conndefaults;
    decltype(&::PQconninfoParse) conninfoParse;
    decltype(&::PQconninfoFree) conninfoFree;
    decltype(&::PQconninfo) conninfo;
    decltype(&::PQfreemem) freemem;
    decltype(&::PQconnectStartParams) connectStartParams;
    decltype(&::PQconnectPoll) connectPoll;
    decltype(&::PQfinish) finish;
    decltype(&::PQstatus) status;
    decltype(&::PQerrorMessage) errorMessage;
    decltype(&::PQsocket) socket;
    decltype(&::PQsetnonblocking) setnonblocking;
    decltype(&::PQsetNoticeProcessor) setNoticeProcessor;
    decltype(&::PQsendQuery) sendQuery;
    decltype(&::PQsendQueryParams) sendQueryParams;
    decltype(&::PQflush) flush;
    decltype(&::PQconsumeInput) consumeInput;
    decltype(&::PQisBusy) isBusy;
    decltype(&::PQgetResult) getResult;
    decltype(&::PQresultStatus) resultStatus;
    decltype(&::PQresultErrorField) resultErrorField;
    decltype(&::PQresultErrorMessage) resultErrorMessage;
    decltype(&::PQclear) clear;
    decltype(&::PQntuples) ntuples;
    decltype(&::PQnfields) nfields;
    decltype(&::PQgetisnull) getisnull;
    decltype(&::PQgetvalue) getvalue;
    decltype(&::PQgetCancel) getCancel;
    decltype(&::PQcancel) cancel;
    decltype(&::PQfreeCancel) freeCancel;
};

// libpq, loaded on the first call from any thread; nullptr when it cannot be
// loaded, with the reason in error (every later call gives the same).
const Libpq* LoadedLibpq(QString& error);

} // namespace vetlis
